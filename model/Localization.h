#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The interface's words, keyed by their English text. Arabic is the one
// translation the model knows; every other language shows the English text.

// The word in the user's first preferred language: the installed translation's
// text when it has the word, else the Arabic text when that language is Arabic
// and the table has the word, else the English text itself. Looked up afresh
// on every call, on any thread.
std::string localizedString(std::string_view english);

// The Arabic text of an English word; none when the table lacks it.
std::optional<std::string_view> arabicText(std::string_view english);

// The English words the Arabic table holds, in its order.
std::vector<std::string_view> arabicTableWords();

// The interface's own translation: the text of an English word in the
// interface language, or nothing when the translation lacks the word.
using TranslationLookup = std::function<std::optional<std::string>(std::string_view english)>;

// Makes localizedString() ask the lookup first; an empty lookup removes it.
// It may be called from any thread while others translate.
void setTranslationLookup(TranslationLookup lookup);

} // namespace qm
