#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unicode/utf8.h>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::string_view kReplacementCharacterUtf8 = "\xEF\xBF\xBD";

// Calls visit(codePoint, bytes) for each code point of the UTF-8 text, in order;
// an ill-formed sequence is visited as U+FFFD together with its bytes.
template <typename Visit> void forEachCodePoint(std::string_view text, Visit&& visit)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, text.size(), c);
        visit(c < 0 ? kReplacementCharacter : static_cast<char32_t>(c),
              text.substr(start, i - start));
    }
}

// True when every byte is ASCII (below 0x80); the empty text is ASCII.
bool isAscii(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);

// The length in UTF-16 code units, as the platform's strings count it; an
// ill-formed sequence counts as one unit (U+FFFD).
std::size_t utf16Length(std::string_view text);

// The text's first bytes, at most `maximumBytes`, cut between characters: a
// character that would pass the limit is left out whole. The text itself
// when it fits.
std::string_view utf8Prefix(std::string_view text, std::size_t maximumBytes);

// UTF-16 code units of one code point: 1 or 2.
constexpr std::size_t utf16Units(char32_t c)
{
    return c > 0xFFFF ? 2 : 1;
}

} // namespace platform
