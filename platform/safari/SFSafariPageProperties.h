#pragma once

#include <optional>
#include <string>

namespace platform {

// What the browser tells of a page when asked.
struct SFSafariPageProperties {
    std::optional<std::string> url; // none for an empty page
    std::string title;
    bool active = false; // the page is the active page of its tab
    bool operator==(const SFSafariPageProperties&) const = default;
};

} // namespace platform
