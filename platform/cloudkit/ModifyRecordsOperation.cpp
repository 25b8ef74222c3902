/*
 * Saves and deletes records through one cloud call and replays the outcome in result order. Every
 * save, failed or not, goes to the per-record save callback, and every delete goes to the
 * per-record delete callback. Then the completion receives the saved records, the deleted IDs and
 * the overall error.
 */
#include "platform/cloudkit/ModifyRecordsOperation.h"

namespace platform::ck {

ModifyRecordsOperation::ModifyRecordsOperation(std::vector<Record> toSave,
                                               std::vector<RecordID> idsToDelete)
    : recordsToSave(std::move(toSave))
    , recordIDsToDelete(std::move(idsToDelete))
{
}

void ModifyRecordsOperation::perform(CloudServer& server, const Caller& caller)
{
    const auto result = server.modifyRecords(caller, recordsToSave, recordIDsToDelete);
    std::vector<Record> saved;
    for (const auto& outcome : result.saves) {
        // A failed save holds no record, so only successes enter the completion's list; the
        // per-record callback still sees the error.
        if (outcome.record) {
            saved.push_back(outcome.record.value());
        }
        if (perRecordSaveBlock) {
            perRecordSaveBlock(outcome.recordID, outcome.record);
        }
    }
    for (const auto& outcome : result.deletes) {
        if (perRecordDeleteBlock) {
            perRecordDeleteBlock(outcome.itemID, outcome.error);
        }
    }
    if (modifyRecordsCompletionBlock) {
        modifyRecordsCompletionBlock(saved, succeededItems(result.deletes), result.error);
    }
}

void ModifyRecordsOperation::fail(const Error& error)
{
    if (modifyRecordsCompletionBlock) {
        modifyRecordsCompletionBlock({}, {}, error);
    }
}

} // namespace platform::ck
