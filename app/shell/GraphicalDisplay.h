#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// A display that Qt's platform plugins would try to open.
struct DisplayToTry {
    enum class Kind {
        x11,     // the "xcb" plugin; name: the display string, empty when none is set
        wayland, // a "wayland" plugin; name: the socket's name or path
        other,   // a plugin that needs no display of a server (offscreen, vnc, ...)
    };
    Kind kind = Kind::other;
    std::string name;

    bool operator==(const DisplayToTry&) const = default;
};

// Reads an environment variable; none when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The displays Qt would try, in its order, for the program's arguments and
// environment: the plugins of "-platform" (or "--platform"), else of
// QT_QPA_PLATFORM (a ';' list, each "name:options"), else Wayland when
// WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland", then X11. An X
// display comes from "-display" (or "--display"), else DISPLAY; a Wayland
// one from WAYLAND_DISPLAY, else "wayland-0".
std::vector<DisplayToTry> displaysToTry(const std::vector<std::string>& arguments,
                                        const EnvironmentReader& environment);

// What none of the displays Qt would try could open, told for a person
// ("the X display \":99\""); none when one of them opens, or when Qt needs no
// display server. Connects to each display to see, and closes the
// connection again. Call before the QApplication is made: without a display,
// Qt aborts the process.
std::optional<std::string> unopenableDisplays(int argc, char** argv);

} // namespace qm
