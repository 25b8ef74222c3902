#pragma once

#include "model/BlockerTypes.h"

#include <string>
#include <string_view>

namespace qm {

// Without leading and trailing whitespace and line breaks (category Z,
// U+0009 to U+000D, U+0085).
std::string trim(std::string_view text);

// Every "," becomes one blank.
std::string removeCommas(std::string_view text);

// Text typed by the user, made fit to keep: a text of 1,002 or more UTF-16
// units is cut to its first 1,000 (999 when a surrogate pair would be split);
// leading and trailing runs of line separators (tab, LF, CR, FF, U+0085,
// U+2028, U+2029) vanish and every inner run becomes one blank. Ill-formed
// UTF-8 becomes U+FFFD, so the result is always valid UTF-8.
std::string cleansedString(std::string_view text);

// Any script to Latin, without combining marks and diacritics: search text.
std::string normalizeString(std::string_view text);

// A backslash before every ".", "?", "^", "+" and "|", for use inside a
// content-blocker URL filter; no other character is touched.
OptString escapeData(const OptString& text);
// Undoes escapeData(): every backslash followed by one of those five
// characters is dropped; any other backslash stays.
OptString unescapeData(const OptString& text);

} // namespace qm
