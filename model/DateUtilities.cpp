/*
 * Parses RFC 3339 timestamps with ICU. dateFromRFC3339String upper-cases the text, turns "Z" into
 * "-0000" and drops the offset's colons, then hands it to the one shared InternetDateFormatter.
 * That formatter tries each pattern of kRFC3339Formats under its mutex and accepts the first that
 * reads the whole text. It is built once with the POSIX locale, GMT and strict parsing; if ICU
 * cannot build it, every parse gives nothing.
 */
#include "model/DateUtilities.h"

#include "platform/NoDestructor.h"

#include <array>
#include <climits>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace qm {
namespace {

constexpr const char* kPosixLocale = "en_US_POSIX";

// Colons from this position on belong to the zone offset.
constexpr std::int32_t kZoneColonsFrom = 20;

// Tried in order: with zone, with milliseconds and zone, then with no zone, which the GMT
// formatter reads as GMT.
constexpr std::array<std::u16string_view, 3> kRFC3339Formats = {
    u"yyyy'-'MM'-'dd'T'HH':'mm':'ssZZZ",
    u"yyyy'-'MM'-'dd'T'HH':'mm':'ss.SSSZZZ",
    u"yyyy'-'MM'-'dd'T'HH':'mm':'ss",
};

// "z" and "Z" become "-0000", and a "+hh:mm" offset becomes "+hhmm".
icu::UnicodeString preparedText(std::string_view text)
{
    auto prepared = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // Upper-casing lets a lower-case "t" or "z" match the patterns.
    prepared.toUpper(icu::Locale::getRoot());
    // Replaces every Z, so a trailing Z becomes an offset the ZZZ field reads.
    prepared.findAndReplace(u"Z", u"-0000");
    // Index 20 lies past the last time colon (at 16), so only offset colons go; e.g.
    // "2021-03-04T05:06:07+02:00" becomes "2021-03-04T05:06:07+0200", and with ".123" the tail
    // "123+02:00" becomes "123+0200".
    if (prepared.length() > kZoneColonsFrom) {
        icu::UnicodeString zone = prepared.tempSubString(kZoneColonsFrom);
        zone.findAndReplace(u":", u"");
        prepared.truncate(kZoneColonsFrom);
        prepared.append(zone);
    }
    return prepared;
}

// The result borrows the view's memory, so it must not outlive the characters it points at.
icu::UnicodeString unicodeView(std::u16string_view text)
{
    // A read-only alias of the caller's characters.
    return icu::UnicodeString(false, text.data(), static_cast<std::int32_t>(text.size()));
}

// Strict, in the POSIX locale and GMT, as the platform's formatter parses.
std::unique_ptr<icu::SimpleDateFormat> makeInternetFormatter()
{
    UErrorCode status = U_ZERO_ERROR;
    // No date format until a parse sets one.
    auto formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(),
                                                             icu::Locale(kPosixLocale), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // Cloned because adoptTimeZone takes ownership of the zone it is given.
    formatter->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    // Strict parsing rejects out-of-range fields such as month 13.
    formatter->setLenient(false);
    return formatter;
}

} // namespace

bool checkTimestampPassed(double timestamp, double offset)
{
    return currentTimestamp() - offset > timestamp;
}

InternetDateFormatter::InternetDateFormatter()
    : m_formatter(makeInternetFormatter())
{
}

InternetDateFormatter::~InternetDateFormatter() = default;

std::string InternetDateFormatter::localeIdentifier() const
{
    return kPosixLocale;
}

std::int32_t InternetDateFormatter::secondsFromGMT() const
{
    std::lock_guard lock(m_mutex);
    // The raw offset is in milliseconds; GMT gives 0, as does a formatter that failed to build.
    return m_formatter ? m_formatter->getTimeZone().getRawOffset() / 1000 : 0;
}

std::optional<double>
InternetDateFormatter::dateFromString(std::u16string_view text,
                                      std::span<const std::u16string_view> formats) const
{
    // ICU lengths are int32, so longer text is refused before the cast.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const icu::UnicodeString unicodeText = unicodeView(text);
    // Held across every applyPattern and parse, since each pattern change alters the shared
    // formatter.
    std::lock_guard lock(m_mutex);
    if (!m_formatter) {
        return std::nullopt;
    }
    for (const std::u16string_view format : formats) {
        m_formatter->applyPattern(unicodeView(format));
        icu::ParsePosition position(0);
        const UDate date = m_formatter->parse(unicodeText, position);
        // Needs no error and the whole text read; a date followed by extra characters moves on to
        // the next pattern.
        if (position.getErrorIndex() < 0 && position.getIndex() == unicodeText.length()) {
            // UDate counts milliseconds since 1970; dividing gives seconds with their fraction.
            return date / 1000.0;
        }
    }
    return std::nullopt;
}

InternetDateFormatter& getInternetDateFormatter()
{
    static platform::NoDestructor<InternetDateFormatter> formatter;
    return formatter.get();
}

std::optional<double> dateFromRFC3339String(std::optional<std::string_view> text)
{
    if (!text || text->size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    // Kept alive through the call, since the view passed below points into its buffer.
    const icu::UnicodeString prepared = preparedText(*text);
    return getInternetDateFormatter().dateFromString(
        std::u16string_view(prepared.getBuffer(), static_cast<std::size_t>(prepared.length())),
        kRFC3339Formats);
}

} // namespace qm
