#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The browser's toolbar-extension services version: what the hosting browser
// told (it may tell none), else the emulated system's Safari services level.
std::optional<std::int64_t> SFSafariServicesVersion();

} // namespace platform
