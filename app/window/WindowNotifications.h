#pragma once

#include "app/shell/PaneNotifications.h"

#include <string_view>

// The notifications of the main window and its panes.
namespace qm::notifications {

// After every page switch of the detail pane (object: the pane); the sidebar
// takes the focus back to its profile list.
inline constexpr std::string_view kSceneChanged = "sceneChanged";
// A switch was flipped while the browser reports the content blocker
// disabled (object: the page); the sidebar has the hub show the alert.
inline constexpr std::string_view kBlockerAlert = "blockerAlert";
// A file to open reached the program: {"url": the file URL} (object: the
// application delegate); the sidebar imports it.
inline constexpr std::string_view kOpenFile = "openFile";

// The preference "sidebarAppearance" changed.
inline constexpr std::string_view kSidebarChange = "sidebarChange";

} // namespace qm::notifications
