/*
 * Maps a two-letter rule language code to its stored number, which is its place in a fixed list.
 */
#include "tools/rules-db/RuleLanguage.h"

#include <array>

namespace qm {

std::optional<std::int64_t> ruleLanguageNumber(std::string_view code)
{
    // In number order, from 1.
    static constexpr std::array<std::string_view, 22> kCodes = {
        "en", "ar", "id", "zh", "fr", "de", "bg", "cs", "sk", "nl", "he",
        "it", "lv", "ja", "sv", "tr", "es", "pt", "pl", "ko", "vi", "hi"};
    for (std::size_t index = 0; index < kCodes.size(); ++index) {
        if (kCodes[index] == code) {
            // Position plus one, so "en" gives 1, the value of kEnglishLanguage.
            return static_cast<std::int64_t>(index + 1);
        }
    }
    return std::nullopt;
}

} // namespace qm
