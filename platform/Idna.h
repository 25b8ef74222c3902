#pragma once

#include <string>
#include <string_view>

namespace platform {

// The IDNA host-name converter. Text is handled token by token, a token being a
// maximal run of non-ASCII characters and [A-Za-z0-9-]; everything between
// tokens (dots, slashes, backslashes, other punctuation) is copied as it is, so
// URLs and regular expressions keep their shape.

// A token holding a non-ASCII character becomes its ASCII ("xn--") form by
// UTS #46 transitional processing with the STD3 rules (the IDNA2003 results:
// "bücher" -> "xn--bcher-kva", "ß" -> "ss"). ASCII tokens, and tokens that
// cannot be converted, come back unchanged.
std::string idnaToAscii(std::string_view text);

// For display: each ASCII token beginning with "xn--" becomes its Unicode form
// when it decodes to a valid label; everything else comes back unchanged.
std::string idnaToUnicode(std::string_view text);

} // namespace platform
