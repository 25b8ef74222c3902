#pragma once

#include "platform/cloudkit/RecordZone.h"

#include <string_view>

namespace qm::test {

// A record's keys of every kind, edge values and a key set as none: the
// field codec's round trip and a seed of its fuzzer.
platform::ck::Record::Fields recordFieldSamples();

// Stored text whose numbers are read by their tag, not by their form.
inline constexpr std::string_view kTaggedNumbersText =
    R"({"whole": {"double": 2}, "large": {"double": 18446744073709551615},
            "max": {"int64": 9223372036854775807}, "negative": {"int64": -3}})";

} // namespace qm::test
