#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

namespace qm {

// The time stamps of the model: seconds since 1970 with their fraction.
using platform::currentTimestamp;

// True when more than `offset` seconds have passed since `timestamp`
// (exactly `offset` seconds is false).
bool checkTimestampPassed(double timestamp, double offset);

// The date formatter of internet dates: locale "en_US_POSIX", time zone GMT,
// strict. A parse sets the formatter's date format, so each one holds the
// formatter's lock from its first format to its last.
class InternetDateFormatter {
public:
    InternetDateFormatter();
    ~InternetDateFormatter();
    InternetDateFormatter(const InternetDateFormatter&) = delete;
    InternetDateFormatter& operator=(const InternetDateFormatter&) = delete;

    std::string localeIdentifier() const;
    std::int32_t secondsFromGMT() const;

    // The date the whole text gives in the first of `formats` (ICU date
    // patterns) that reads it, in seconds since 1970; nothing when none does.
    std::optional<double> dateFromString(std::u16string_view text,
                                         std::span<const std::u16string_view> formats) const;

private:
    mutable std::mutex m_mutex;
    const std::unique_ptr<icu::SimpleDateFormat> m_formatter;
};

// The process's one internet date formatter, made on the first call (once,
// also when threads ask at the same time) and kept for the process's life.
InternetDateFormatter& getInternetDateFormatter();

// The time an RFC 3339 text gives ("2021-03-04T05:06:07Z", lower case, with
// fractional seconds, with a "+02:00" offset, or with no zone, read as GMT),
// as seconds since 1970; nothing for any other text. Parses with
// getInternetDateFormatter().
std::optional<double> dateFromRFC3339String(std::optional<std::string_view> text);

} // namespace qm
