/*
 * Saves and deletes zones through one cloud call. The completion receives a RecordZone built from
 * each zone ID reported saved, the deleted IDs and the overall error. fail gives it empty lists
 * with the error.
 */
#include "platform/cloudkit/ModifyRecordZonesOperation.h"

namespace platform::ck {

ModifyRecordZonesOperation::ModifyRecordZonesOperation(std::vector<RecordZone> zonesToSave,
                                                       std::vector<RecordZoneID> zoneIDsToDelete)
    : recordZonesToSave(std::move(zonesToSave))
    , recordZoneIDsToDelete(std::move(zoneIDsToDelete))
{
}

void ModifyRecordZonesOperation::perform(CloudServer& server, const Caller& caller)
{
    const auto result = server.modifyZones(caller, recordZonesToSave, recordZoneIDsToDelete);
    std::vector<RecordZone> saved;
    // Only the saved zones' IDs come back from the result, so each RecordZone is built from its ID
    // alone.
    for (auto& zoneID : succeededItems(result.saves)) {
        saved.push_back({std::move(zoneID)});
    }
    if (modifyRecordZonesCompletionBlock) {
        modifyRecordZonesCompletionBlock(saved, succeededItems(result.deletes), result.error);
    }
}

void ModifyRecordZonesOperation::fail(const Error& error)
{
    if (modifyRecordZonesCompletionBlock) {
        modifyRecordZonesCompletionBlock({}, {}, error);
    }
}

} // namespace platform::ck
