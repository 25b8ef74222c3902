#pragma once

#include <string_view>

namespace qm {

// The distributed notification by which the toolbar extension asks a running
// main application to read the shared store again; it carries no data.
inline constexpr std::string_view kExtensionUpdateNotification = "extensionUpdate";
// Its object: only a notification from this sender is taken.
inline constexpr std::string_view kExtensionUpdateObject = "QuillmereExtension";

} // namespace qm
