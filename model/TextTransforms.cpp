/*
 * Text clean-ups for rule text: trimming, comma removal, cleansing of typed text, Latin
 * normalization for search, and backslash escaping for URL filters. The code-point functions walk
 * the text with platform::forEachCodePoint, which hands over each code point together with its
 * byte sequence. They slice or copy the input's own bytes by summing sequence sizes, so the output
 * keeps the input's bytes except where a character is replaced. escapeData() and unescapeData()
 * share one character set, kEscapedCharacters.
 */
#include "model/TextTransforms.h"

#include "platform/Transliteration.h"
#include "platform/Utf8.h"

#include <unicode/uchar.h>

namespace qm {
namespace {

// The characters that escapeData() puts a backslash before.
constexpr std::string_view kEscapedCharacters = ".?^+|";

bool isEscaped(char c)
{
    return kEscapedCharacters.find(c) != std::string_view::npos;
}

// A text of exactly 1,001 units is kept whole; from 1,002 units on it is cut to at most 1,000.
constexpr std::size_t kCutFromLength = 1002;
constexpr std::size_t kCutLength = 1000;

bool isWhitespaceOrNewline(char32_t c)
{
    // Tab through carriage return and U+0085 are not in ICU's Z categories, so they are tested by
    // value.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isLineSeparator(char32_t c)
{
    // A blank and a vertical tab (0x0B) are not in this set, so cleansedString() keeps them as
    // they are.
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85 || c == 0x0C || c == 0x2028 ||
           c == 0x2029;
}

// The longest start of the text that fits in `limit` UTF-16 units without
// splitting a surrogate pair.
std::string_view prefixFitting(std::string_view text, std::size_t limit)
{
    std::size_t units = 0;
    std::size_t bytes = 0;
    platform::forEachCodePoint(text, [&](char32_t c, std::string_view sequence) {
        units += platform::utf16Units(c);
        // Once the units pass the limit they only grow, so every later code point is left out. For
        // example, with a limit of 1000, 999 single units followed by a surrogate pair reach 1001,
        // and the cut falls after 999 units.
        if (units <= limit)
            bytes += sequence.size();
    });
    return text.substr(0, bytes);
}

} // namespace

std::string trim(std::string_view text)
{
    // first and end are byte offsets: the start of the first kept code point and the end of the
    // last one. first stays npos when the text is empty or is all whitespace.
    std::size_t first = std::string_view::npos;
    std::size_t end = 0;
    std::size_t offset = 0;
    platform::forEachCodePoint(text, [&](char32_t c, std::string_view sequence) {
        if (!isWhitespaceOrNewline(c)) {
            if (first == std::string_view::npos)
                first = offset;
            end = offset + sequence.size();
        }
        offset += sequence.size();
    });
    return first == std::string_view::npos ? std::string()
                                           : std::string(text.substr(first, end - first));
}

std::string removeCommas(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c == ',')
            c = ' ';
    return result;
}

std::string cleansedString(std::string_view text)
{
    if (platform::utf16Length(text) >= kCutFromLength)
        text = prefixFitting(text, kCutLength);
    std::string result;
    result.reserve(text.size());
    // A run of separators is only noted here; its blank is written just before the next kept code
    // point.
    bool inSeparatorRun = false;
    platform::forEachCodePoint(text, [&](char32_t c, std::string_view sequence) {
        if (isLineSeparator(c)) {
            inSeparatorRun = true;
            return;
        }
        // With an empty result the run is a leading one and writes no blank. A trailing run never
        // has a following code point, so it writes none either.
        if (inSeparatorRun && !result.empty())
            result += ' ';
        inSeparatorRun = false;
        // Ill-formed bytes arrive as the replacement character, so their raw sequence is swapped
        // for its UTF-8 encoding.
        result +=
            c == platform::kReplacementCharacter ? platform::kReplacementCharacterUtf8 : sequence;
    });
    return result;
}

std::string normalizeString(std::string_view text)
{
    return platform::plainLatin(text);
}

OptString escapeData(const OptString& text)
{
    if (!text)
        return std::nullopt;
    std::string escaped;
    escaped.reserve(text->size());
    // The loop works byte by byte. Multibyte UTF-8 bytes are all 0x80 or above, so they never
    // match the five ASCII characters. For example, "a.b" becomes "a\.b".
    for (const char c : *text) {
        if (isEscaped(c))
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

OptString unescapeData(const OptString& text)
{
    if (!text)
        return std::nullopt;
    std::string unescaped;
    unescaped.reserve(text->size());
    for (std::size_t index = 0; index < text->size(); ++index) {
        const char c = (*text)[index];
        // A backslash is dropped only when the next byte is one of the five. For example, "a\.b\x"
        // becomes "a.b\x", and a trailing backslash stays.
        const bool escapes = c == '\\' && index + 1 < text->size() && isEscaped((*text)[index + 1]);
        if (!escapes)
            unescaped += c;
    }
    return unescaped;
}

} // namespace qm
