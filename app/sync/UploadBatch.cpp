/*
 * Turns the journal's profile rows and rule rows into one upload batch, running both lists through
 * the same template so each row is sorted by its operation into the records to save or the
 * identifiers to delete.
 */
#include "app/sync/UploadBatch.h"

namespace qm {
namespace {

template <typename Record>
void addRows(const std::vector<std::shared_ptr<Record>>& rows, std::string_view zoneName,
             UploadBatch& batch)
{
    // The record is built for every row, a delete row included, since a delete needs the built
    // record's identifier.
    for (const auto& row : rows) {
        auto record = row->convertToRecord(zoneName);
        if (!record) {
            continue;
        }
        switch (row->operation) {
        case SyncRecordOperation::save:
            batch.recordsToSave.push_back(std::move(*record));
            break;
        case SyncRecordOperation::delete_:
            // Only the identifier is kept; the built record itself is dropped.
            batch.recordIDsToDelete.push_back(record->recordID());
            break;
        default:
            break;
        }
    }
}

} // namespace

UploadBatch buildUploadBatch(const std::vector<BlockerProfileRecordPtr>& profileRecords,
                             const std::vector<CustomRuleRecordPtr>& ruleRecords,
                             std::string_view zoneName)
{
    UploadBatch batch;
    addRows(profileRecords, zoneName, batch);
    addRows(ruleRecords, zoneName, batch);
    return batch;
}

} // namespace qm
