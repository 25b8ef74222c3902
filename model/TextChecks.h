#pragma once

#include <string_view>

namespace qm {

// Checks of text typed into the rule editor; true means the text has the
// property named. Lengths are counted in UTF-16 code units.

// The text does not compile as a case-insensitive regular expression.
bool checkInvalidRegularExpression(std::string_view text);
// One of "*[]()|$^".
bool checkHasInvalidCharacters(std::string_view text);
bool checkHasPipe(std::string_view text);
// A blank, a tab or another space separator (Zs); line breaks do not count.
bool checkHasSpaces(std::string_view text);
// Every character is ASCII; the empty text is.
bool checkAscii(std::string_view text);
// One of "*[]()|$^;".
bool checkHasInvalidDomainCharacters(std::string_view text);
// No blank; 2 to 7 dot-separated labels of 1 to 100 units each; no invalid
// domain character. Nothing else is checked.
bool checkValidDomain(std::string_view text);

} // namespace qm
