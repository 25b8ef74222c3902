#pragma once

#include <string_view>

namespace platform {

enum class RegexCase { sensitive, insensitive };

// True when the pattern compiles as an ICU regular expression (the syntax of
// the platform's regular-expression class).
bool isValidRegularExpression(std::string_view pattern, RegexCase matching);

} // namespace platform
