#pragma once

#include "platform/cloudkit/RecordZone.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::ck {

// A record's keys as the cloud stores them: one JSON object whose values say
// their kind, so integers and doubles stay apart: {"string": "…"},
// {"int64": 1}, {"double": 1.5}, {"reference": {"name": "…", "zone": "…"}},
// {"bytes": "<hex>"}. Keys set as none are left out: the stored record has
// no value for them. Nothing when a value cannot be kept: a key, text or
// reference that is not UTF-8, or a double that is not finite.
std::optional<std::string> encodeRecordFields(const Record::Fields& fields);

// The keys of stored text; nothing when it is not such an object.
std::optional<Record::Fields> decodeRecordFields(std::string_view text);

} // namespace platform::ck
