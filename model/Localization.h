#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The interface's words, keyed by their English text. Arabic is the one
// translation the model knows; every other language shows the English text.

// The word in the user's first preferred language: the Arabic text when that
// language is Arabic and the table has the word, else the English text itself.
// Looked up afresh on every call.
std::string localizedString(std::string_view english);

// The Arabic text of an English word; none when the table lacks it.
std::optional<std::string_view> arabicText(std::string_view english);

} // namespace qm
