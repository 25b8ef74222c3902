#pragma once

#include <array>
#include <string_view>

namespace qm {

// A resource or load kind: its English interface key and its stored name (the
// content-blocker format's name).
struct RuleKind {
    std::string_view english;
    std::string_view stored;
};

inline constexpr std::array<RuleKind, 9> kResourceKinds = {{
    {"Document", "document"},
    {"Font", "font"},
    {"Image", "image"},
    {"Media", "media"},
    {"Pop-up", "popup"},
    {"Raw", "raw"},
    {"Script", "script"},
    {"Style Sheet", "style-sheet"},
    {"SVG", "svg-document"},
}};

inline constexpr std::array<RuleKind, 2> kLoadKinds = {{
    {"First Party", "first-party"},
    {"Third Party", "third-party"},
}};

} // namespace qm
