#pragma once

#include "platform/CKRecord.h"

#include <compare>
#include <string>

namespace platform::ck {

using Record = CKRecord;
using RecordID = CKRecordID;
using Reference = CKReference;

// A record zone of the user's private database, named there.
struct RecordZoneID {
    std::string zoneName;

    friend auto operator<=>(const RecordZoneID&, const RecordZoneID&) = default;
};

inline RecordZoneID zoneOf(const RecordID& recordID)
{
    return RecordZoneID{recordID.zoneName};
}

struct RecordZone {
    RecordZoneID zoneID;

    friend bool operator==(const RecordZone&, const RecordZone&) = default;
};

} // namespace platform::ck
