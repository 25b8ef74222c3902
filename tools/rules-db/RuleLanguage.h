#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// The number of English, the language the others are checked against.
inline constexpr std::int64_t kEnglishLanguage = 1;

// The number of a rule language in the `language` column ("en" 1 ... "hi" 22),
// or nothing for a code that is not a rule language.
std::optional<std::int64_t> ruleLanguageNumber(std::string_view code);

} // namespace qm
