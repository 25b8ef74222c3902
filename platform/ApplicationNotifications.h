#pragma once

#include <string_view>

namespace platform {

// Posted on the default notification centre by the program's event loop each
// time the application becomes active, the first time at launch included.
inline constexpr std::string_view kApplicationDidBecomeActiveNotification =
    "applicationDidBecomeActive";

} // namespace platform
