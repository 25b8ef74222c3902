#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Full-text queries of the search store (FTS4, unicode61) built so that no
// text from outside acts as query syntax.

// The identifier as one quoted phrase: every ASCII character other than a
// letter or a digit becomes a blank, which the tokenizer would split at
// anyway, so no quote, "*", "^", "-", "OR" or column prefix survives.
std::string identifierPhrase(std::string_view identifier);

// The query of a search of one profile's custom rules: each blank-separated
// word of the text as one quoted phrase (as identifierPhrase), then the
// profile as bare "blockerProfileID:<token>" terms, one per token of its
// identifier (a quoted phrase after a column prefix matches nothing). A word
// without a letter or a digit is left out; nothing when no word is left.
// The query also finds rows of a profile whose identifier has the same
// tokens ("a-b" and "b-a"): callers keep only the rows of their profile.
std::optional<std::string> customRuleSearchQuery(std::string_view text,
                                                 std::string_view blockerProfileID);

} // namespace qm
