#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace qm {

// Opens the display, makes a window with open() and runs the GLib main loop
// until the window calls the closed callback it was given, or SIGTERM comes;
// the window is destroyed before this returns 0. Without a display, says so on stderr
// (what: "the browser window") and returns 1.
int runWindowUntilClosed(
    std::string_view what,
    const std::function<std::shared_ptr<void>(std::function<void()> closed)>& open);

} // namespace qm
