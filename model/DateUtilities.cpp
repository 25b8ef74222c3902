#include "model/DateUtilities.h"

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace qm {
namespace {

// Colons from this position on belong to the zone offset.
constexpr std::int32_t kZoneColonsFrom = 20;

constexpr std::array<const char16_t*, 3> kRFC3339Formats = {
    u"yyyy'-'MM'-'dd'T'HH':'mm':'ssZZZ",
    u"yyyy'-'MM'-'dd'T'HH':'mm':'ss.SSSZZZ",
    u"yyyy'-'MM'-'dd'T'HH':'mm':'ss",
};

// "z" and "Z" become "-0000", and a "+hh:mm" offset becomes "+hhmm".
icu::UnicodeString preparedText(std::string_view text)
{
    auto prepared = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    prepared.toUpper(icu::Locale::getRoot());
    prepared.findAndReplace(u"Z", u"-0000");
    if (prepared.length() > kZoneColonsFrom) {
        icu::UnicodeString zone = prepared.tempSubString(kZoneColonsFrom);
        zone.findAndReplace(u":", u"");
        prepared.truncate(kZoneColonsFrom);
        prepared.append(zone);
    }
    return prepared;
}

// Made once under a C++ static, so threads that clone it see it complete.
const icu::TimeZone& gmtZone()
{
    static const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::getGMT()->clone());
    return *zone;
}

// A strict parse of the whole text in the POSIX locale and GMT, as the
// platform's date formatter does it.
std::optional<double> parseWhole(const icu::UnicodeString& text, const char16_t* format)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(format), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return std::nullopt;
    formatter.adoptTimeZone(gmtZone().clone());
    formatter.setLenient(false);
    icu::ParsePosition position(0);
    const UDate date = formatter.parse(text, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return std::nullopt;
    return date / 1000.0;
}

} // namespace

bool checkTimestampPassed(double timestamp, double offset)
{
    return currentTimestamp() - offset > timestamp;
}

std::optional<double> dateFromRFC3339String(std::optional<std::string_view> text)
{
    if (!text || text->size() > static_cast<std::size_t>(INT32_MAX))
        return std::nullopt;
    const icu::UnicodeString prepared = preparedText(*text);
    for (const char16_t* format : kRFC3339Formats)
        if (const auto date = parseWhole(prepared, format))
            return date;
    return std::nullopt;
}

} // namespace qm
