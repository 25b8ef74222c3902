#pragma once

#include <string_view>

// The notifications the custom-rule editor posts and observes.
namespace qm::notifications {

// Shows or hides the custom-rule page's red message strip: {"show": bool,
// "message": text, read only when shown}.
inline constexpr std::string_view kMessageAlert = "messageAlert";
// The custom-rule list is busy (posted only for long work) and no longer busy
// (always); object: the list. The sidebar keeps itself busy meanwhile.
inline constexpr std::string_view kCrBeginProgress = "crBeginProgress";
inline constexpr std::string_view kCrEndProgress = "crEndProgress";

// Posted by the profile sidebar: the selected profile changed; one of its
// profile or file operations starts and ends.
inline constexpr std::string_view kProfileChanged = "profileChanged";
inline constexpr std::string_view kBeginProgress = "beginProgress";
inline constexpr std::string_view kEndProgress = "endProgress";

} // namespace qm::notifications
