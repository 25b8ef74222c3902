#pragma once

#include "compiler/ExtensionUpdateSignal.h"

#include <string_view>

// The names of the notifications the application core posts and observes.
namespace qm::notifications {

// Posted by the hub.
inline constexpr std::string_view kProfileUpdate = "profileUpdate";
inline constexpr std::string_view kSyncChanges = "syncChanges";
inline constexpr std::string_view kAppUpdate = "appUpdate";
inline constexpr std::string_view kSharedDataUpdate = "sharedDataUpdate";
// The hub's own "extensionUpdate" bears the name of the toolbar's signal.
inline constexpr std::string_view kExtensionUpdate = kExtensionUpdateNotification;
inline constexpr std::string_view kProfileActivation = "profileActivation";
inline constexpr std::string_view kNetworkChanged = "networkChanged";

} // namespace qm::notifications
