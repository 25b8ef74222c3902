#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The parts of a URL text by RFC 3986. Parsing fails for text holding a
// character outside the RFC's set (a blank, a non-ASCII letter, "<", ...).
// A text without "//" has no host: "example.com" alone is a path.
struct UrlComponents {
    std::optional<std::string> scheme;
    // Percent-decoded; IP literals keep their brackets. Absent without an
    // authority, and when the decoded host is not valid UTF-8 or holds a NUL.
    std::optional<std::string> host;

    static std::optional<UrlComponents> parse(std::string_view text);
};

} // namespace platform
