/*
 * Checks a user's text for rule fields: whether it compiles as a case-insensitive regular
 * expression, holds forbidden characters, a pipe, whitespace or only ASCII, and whether it has the
 * shape of a domain. checkValidDomain combines three tests: no ASCII space, label count and
 * lengths, and no forbidden domain characters.
 */
#include "model/TextChecks.h"

#include "platform/RegularExpression.h"
#include "platform/Utf8.h"

#include <unicode/uchar.h>

namespace qm {
namespace {

// A domain has 2 to 7 dot-separated labels, each 1 to 100 UTF-16 code units long.
constexpr std::size_t kMinimumLabels = 2;
constexpr std::size_t kMaximumLabels = 7;
constexpr std::size_t kMaximumLabelLength = 100;

bool containsAnyOf(std::string_view text, std::string_view characters)
{
    return text.find_first_of(characters) != std::string_view::npos;
}

bool labelsAreValid(std::string_view text)
{
    std::size_t labels = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // For the last label dot is npos, so the length wraps and substr takes the rest. An empty
        // label, as in "a..b" or a trailing dot, fails the length test.
        const std::size_t length = platform::utf16Length(text.substr(start, dot - start));
        if (++labels > kMaximumLabels || length < 1 || length > kMaximumLabelLength)
            return false;
        if (dot == std::string_view::npos)
            return labels >= kMinimumLabels;
        start = dot + 1;
    }
}

} // namespace

bool checkInvalidRegularExpression(std::string_view text)
{
    return !platform::isValidRegularExpression(text, platform::RegexCase::insensitive);
}

bool checkHasInvalidCharacters(std::string_view text)
{
    return containsAnyOf(text, "*[]()|$^");
}

bool checkHasPipe(std::string_view text)
{
    return containsAnyOf(text, "|");
}

bool checkHasSpaces(std::string_view text)
{
    bool found = false;
    platform::forEachCodePoint(text, [&](char32_t c, std::string_view) {
        // Counts the tab and the Unicode space separators; other controls such as a newline are
        // not counted.
        found = found || c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
    });
    return found;
}

bool checkAscii(std::string_view text)
{
    return platform::isAscii(text);
}

bool checkHasInvalidDomainCharacters(std::string_view text)
{
    // The same set as checkHasInvalidCharacters plus the semicolon.
    return containsAnyOf(text, "*[]()|$^;");
}

bool checkValidDomain(std::string_view text)
{
    return !containsAnyOf(text, " ") && labelsAreValid(text) &&
           !checkHasInvalidDomainCharacters(text);
}

} // namespace qm
