#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A load a content blocker prevented, as WebKit writes it to the console:
// "Content blocker prevented frame displaying <page> from loading a resource
// from <url>". Frames name the top page.
struct BlockedLoad {
    std::string page;
    std::string url;
    bool operator==(const BlockedLoad&) const = default;
};

std::optional<BlockedLoad> parseBlockedLoadMessage(std::string_view text);

// The name of the message the web process sends the view for each one: a
// tuple of two strings, page and URL.
inline constexpr const char* kBlockedLoadMessageName = "quillmere-blocked-load";

} // namespace qm
