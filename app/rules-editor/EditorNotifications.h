#pragma once

#include "app/shell/PaneNotifications.h"

#include <string_view>

// The notifications of the custom-rule editor alone; those it shares with
// the other panes are in PaneNotifications.h.
namespace qm::notifications {

// Shows or hides the custom-rule page's red message strip: {"show": bool,
// "message": text, read only when shown}.
inline constexpr std::string_view kMessageAlert = "messageAlert";

} // namespace qm::notifications
