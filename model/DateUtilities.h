#pragma once

#include "platform/Clock.h"

#include <optional>
#include <string_view>

namespace qm {

// The time stamps of the model: seconds since 1970 with their fraction.
using platform::currentTimestamp;

// True when more than `offset` seconds have passed since `timestamp`
// (exactly `offset` seconds is false).
bool checkTimestampPassed(double timestamp, double offset);

// The time an RFC 3339 text gives ("2021-03-04T05:06:07Z", lower case, with
// fractional seconds, with a "+02:00" offset, or with no zone, read as GMT),
// as seconds since 1970; nothing for any other text.
std::optional<double> dateFromRFC3339String(std::optional<std::string_view> text);

} // namespace qm
