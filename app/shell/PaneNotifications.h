#pragma once

#include <string_view>

// The notifications the main window's panes pass among themselves: the
// profile sidebar, the option pages and the custom-rule editor.
namespace qm::notifications {

// The selected profile changed or was deleted (posted by the sidebar).
inline constexpr std::string_view kProfileChanged = "profileChanged";
// One of the sidebar's profile or file operations starts and ends.
inline constexpr std::string_view kBeginProgress = "beginProgress";
inline constexpr std::string_view kEndProgress = "endProgress";
// The custom-rule list is busy (posted only for long work) and no longer busy
// (always); object: the list. The sidebar keeps itself busy meanwhile.
inline constexpr std::string_view kCrBeginProgress = "crBeginProgress";
inline constexpr std::string_view kCrEndProgress = "crEndProgress";
// A filter preference of the custom rules changed (object: the preferences'
// Custom Rules page); the rule form takes the new values.
inline constexpr std::string_view kPreferenceChange = "preferenceChange";

// A change was asked for while the browser reports the content blocker
// disabled (object: the page or form); the sidebar has the hub show the alert.
inline constexpr std::string_view kBlockerAlert = "blockerAlert";

} // namespace qm::notifications
