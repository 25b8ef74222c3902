#pragma once

#include "model/BlockerTypes.h"
#include "platform/CKRecord.h"

#include <memory>
#include <optional>
#include <string_view>

namespace qm {

// The archived cloud system fields of one record known to the cloud. The
// journal keeps and returns both fields and never looks inside `data`.
struct RecordField {
    // The record's name and the archive of its system fields (type, name,
    // zone, change tag; no keys).
    static RecordField initWithRecord(const platform::CKRecord& record);

    // A record without keys that stands for the archived server version;
    // nothing when there is no archive or it cannot be decoded.
    std::optional<platform::CKRecord> recordFromArchive() const;

    // The record name: a profile's or a custom rule's identifier.
    OptString recordID;
    // The archive of the record's system fields.
    std::optional<Bytes> data;
};

using RecordFieldPtr = std::shared_ptr<RecordField>;

// Where a journal entry's cloud record starts, before its keys are set:
// nothing for a missing or empty record name; else the record rebuilt from
// the attached system fields (nothing when they cannot be decoded), or a new
// record of the type named recordID in the zone.
std::optional<platform::CKRecord> startCloudRecord(const OptString& recordID,
                                                   const RecordFieldPtr& recordField,
                                                   std::string_view recordType,
                                                   std::string_view zoneName);

} // namespace qm
