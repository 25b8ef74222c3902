#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The popover's panels, by the numbers its controller shows them by.
namespace PopoverPanel {
inline constexpr std::int64_t main = 1;
inline constexpr std::int64_t visual = 2;
inline constexpr std::int64_t profile = 3;
inline constexpr std::int64_t website = 4;
inline constexpr std::int64_t reloading = 5;
inline constexpr std::int64_t error = 6;
inline constexpr std::int64_t count = 6;
} // namespace PopoverPanel

bool isPopoverPanel(std::int64_t panel);

// The panel an opening shows: the visual panel while the page reports a
// running selection (status 1), else the reloading panel during a reload,
// else the main panel.
std::int64_t panelForOpening(std::int64_t visualStatus, bool reloading);

// The toolbar image states: 1 blocking on, 2 reloading, 3 blocking off.
namespace ToolbarImageState {
inline constexpr std::int64_t blockingOn = 1;
inline constexpr std::int64_t reloading = 2;
inline constexpr std::int64_t blockingOff = 3;
} // namespace ToolbarImageState

inline constexpr const char* kToolbarItemIcon = "ToolbarItemIcon";
inline constexpr const char* kToolbarItemIconOff = "ToolbarItemIconOff";

// What a toolbar image state changes: the image (none: the browser's default
// image), whether a reload runs (none: unchanged), and the panel shown once
// the browser's item took the image (none: no panel).
struct ToolbarImageChange {
    std::optional<std::string> image;
    std::optional<bool> reloading;
    std::optional<std::int64_t> panel;

    friend bool operator==(const ToolbarImageChange&, const ToolbarImageChange&) = default;
};
ToolbarImageChange toolbarImageChange(std::int64_t state);

// The website rows of a page: its host as a person reads it (Unicode) and as
// the rules hold it (ASCII), and whether the rows name the host and may be
// used: only for "http" and "https" pages with a host.
struct WebsiteRows {
    std::string website;
    std::string asciiHost;
    bool forPage = false;

    friend bool operator==(const WebsiteRows&, const WebsiteRows&) = default;
};
WebsiteRows websiteRowsForURL(const std::optional<std::string>& url);

// Whether two hosts name the same website, compared in their ASCII form
// ("bücher.example" and "xn--bcher-kva.example" do); an empty host names none.
bool isSameWebsite(std::string_view host, std::string_view otherHost);

} // namespace qm
