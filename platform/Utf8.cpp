/*
 * UTF-8 checks and measures built on ICU's U8_NEXT, which steps over one code point and yields a
 * negative value for an ill-formed sequence.
 */
#include "platform/Utf8.h"

#include <algorithm>

namespace platform {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isValidUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        U8_NEXT(bytes, i, text.size(), c);
        if (c < 0)
            return false;
    }
    return true;
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    forEachCodePoint(text, [&](char32_t c, std::string_view) { units += utf16Units(c); });
    return units;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maximumBytes)
{
    if (text.size() <= maximumBytes) {
        return text;
    }
    // For "aé" (61 C3 A9) with a limit of 2, text[2] is the continuation byte A9, so end falls
    // back to 1 and the result is "a".
    auto end = maximumBytes;
    // Back over the continuation bytes to the first byte of the character cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace platform
