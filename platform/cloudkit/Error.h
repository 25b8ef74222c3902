#pragma once

#include "platform/cloudkit/ErrorCode.h"
#include "platform/cloudkit/RecordZone.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ck {

template <class ItemID> struct PartialError;

// A failure of the cloud as a completion receives it: its code and message,
// the wait the server asks for, the errors of single items and zones of a
// partial failure (code 2) and, for a changed server record (code 14), the
// server's version.
struct Error {
    ErrorCode code = ErrorCode::internalError;
    std::string message;
    std::optional<double> retryAfterSeconds;
    std::vector<PartialError<RecordID>> partialErrorsByItemID;
    std::vector<PartialError<RecordZoneID>> partialErrorsByZoneID;
    std::vector<PartialError<std::string>> partialErrorsBySubscriptionID;
    std::optional<Record> serverRecord;

    // The code's fixed message, followed by the detail when there is one.
    static Error make(ErrorCode code, std::string_view detail = {});

    // Null when the item or zone has no error of its own.
    const Error* partialErrorForItem(const RecordID& recordID) const;
    const Error* partialErrorForZone(const RecordZoneID& zoneID) const;

    // The cloud could not be reached: the network is down or the server
    // away (network unavailable 3, network failure 4).
    bool unreachable() const;

    // "<CKErrorDomain Code=<code> "<message>">", the form logs print.
    std::string description() const;

    bool operator==(const Error&) const = default;
};

template <class ItemID> struct PartialError {
    ItemID itemID;
    Error error;

    bool operator==(const PartialError&) const = default;
};

} // namespace platform::ck
