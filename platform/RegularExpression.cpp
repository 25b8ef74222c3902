/*
 * Checks a pattern by compiling it with ICU, using the case flag the caller asks for, and
 * discarding the compiled pattern at once; only whether compiling succeeded is returned.
 */
#include "platform/RegularExpression.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <unicode/regex.h>

namespace platform {

bool isValidRegularExpression(std::string_view pattern, RegexCase matching)
{
    // ICU takes the length as a signed 32-bit count, so a longer pattern cannot be passed to it
    // and is rejected instead.
    if (pattern.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        unicode, matching == RegexCase::insensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError,
        status));
    return U_SUCCESS(status);
}

} // namespace platform
