/*
 * Turns a cloud record into its name and system-field archive and back, and chooses where a
 * journal entry's record starts: an attached archive wins over a new record built from name, type
 * and zone.
 */
#include "model/RecordField.h"

namespace qm {

RecordField RecordField::initWithRecord(const platform::CKRecord& record)
{
    return RecordField{record.recordID().recordName, record.encodeSystemFields()};
}

std::optional<platform::CKRecord> RecordField::recordFromArchive() const
{
    if (!data) {
        return std::nullopt;
    }
    return platform::CKRecord::initWithSystemFields(*data);
}

std::optional<platform::CKRecord> startCloudRecord(const OptString& recordID,
                                                   const RecordFieldPtr& recordField,
                                                   std::string_view recordType,
                                                   std::string_view zoneName)
{
    if (!recordID || recordID->empty()) {
        return std::nullopt;
    }
    // A set pointer whose archive is absent gives nothing, not a new record.
    if (recordField) {
        return recordField->recordFromArchive();
    }
    return platform::CKRecord(std::string(recordType),
                              platform::CKRecordID{*recordID, std::string(zoneName)});
}

} // namespace qm
