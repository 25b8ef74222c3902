#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

// The work that ends with a content-blocker reload started by the popover or
// the handler.
enum class ReloadedAction {
    blockingSwitch,
    profileChange,
    blockWebsite,
    secureWebsite,
    allowWebsite,
    visualRules,
};

// The main application's URL commands.
inline constexpr const char* kOpenAppURL = "quillmere://open";

// How a reload ends: the URL the main application is opened with so that it
// applies the change itself, or none when the page is reloaded. Allowing a
// website falls back after any failure, the others only before services
// version 2.
std::optional<std::string> endingURL(ReloadedAction action, bool reloadFailed,
                                     bool servicesBeforeVersion2);

// The badge of a page's count: the number, none for 0 (never "0").
std::optional<std::string> badgeText(std::int64_t count);

} // namespace qm
