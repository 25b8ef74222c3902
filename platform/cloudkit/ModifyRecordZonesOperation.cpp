#include "platform/cloudkit/ModifyRecordZonesOperation.h"

namespace platform::ck {

ModifyRecordZonesOperation::ModifyRecordZonesOperation(
    std::vector<RecordZone> recordZonesToSave, std::vector<RecordZoneID> recordZoneIDsToDelete)
    : recordZonesToSave(std::move(recordZonesToSave))
    , recordZoneIDsToDelete(std::move(recordZoneIDsToDelete))
{
}

void ModifyRecordZonesOperation::perform(CloudServer& server, const Caller& caller)
{
    const auto result = server.modifyZones(caller, recordZonesToSave, recordZoneIDsToDelete);
    std::vector<RecordZone> saved;
    std::vector<RecordZoneID> deleted;
    for (const auto& outcome : result.saves) {
        if (!outcome.error) {
            saved.push_back({outcome.itemID});
        }
    }
    for (const auto& outcome : result.deletes) {
        if (!outcome.error) {
            deleted.push_back(outcome.itemID);
        }
    }
    if (modifyRecordZonesCompletionBlock) {
        modifyRecordZonesCompletionBlock(saved, deleted, result.error);
    }
}

void ModifyRecordZonesOperation::fail(const Error& error)
{
    if (modifyRecordZonesCompletionBlock) {
        modifyRecordZonesCompletionBlock({}, {}, error);
    }
}

} // namespace platform::ck
