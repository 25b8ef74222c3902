#pragma once

#include <string_view>

// The names of the notifications the application core posts and observes.
namespace qm::notifications {

// Posted by the hub.
inline constexpr std::string_view kProfileUpdate = "profileUpdate";
inline constexpr std::string_view kSyncChanges = "syncChanges";
inline constexpr std::string_view kAppUpdate = "appUpdate";
inline constexpr std::string_view kSharedDataUpdate = "sharedDataUpdate";
inline constexpr std::string_view kExtensionUpdate = "extensionUpdate";
inline constexpr std::string_view kProfileActivation = "profileActivation";
inline constexpr std::string_view kNetworkChanged = "networkChanged";

// The object of the toolbar extension's distributed "extensionUpdate".
inline constexpr std::string_view kExtensionObject = "QuillmereExtension";

} // namespace qm::notifications
