#include "platform/cloudkit/FetchRecordZoneChangesOperation.h"

namespace platform::ck {

FetchRecordZoneChangesOperation::FetchRecordZoneChangesOperation(
    std::vector<RecordZoneID> recordZoneIDs,
    std::map<RecordZoneID, ZoneConfiguration> configurationsByRecordZoneID)
    : recordZoneIDs(std::move(recordZoneIDs))
    , configurationsByRecordZoneID(std::move(configurationsByRecordZoneID))
{
}

void FetchRecordZoneChangesOperation::perform(CloudServer& server, const Caller& caller)
{
    std::vector<ZoneChangesRequest> requests;
    for (const auto& zoneID : recordZoneIDs) {
        const auto configuration = configurationsByRecordZoneID.find(zoneID);
        requests.push_back({zoneID, configuration == configurationsByRecordZoneID.end()
                                        ? std::nullopt
                                        : configuration->second.previousServerChangeToken});
    }
    auto result = server.fetchZoneChanges(caller, requests);
    for (auto& zone : result.zones) {
        for (auto& page : zone.pages) {
            deliver(page, zone.zoneID);
        }
        if (recordZoneFetchCompletionBlock) {
            recordZoneFetchCompletionBlock(zone.zoneID, zone.finalToken, false, zone.error);
        }
    }
    if (fetchRecordZoneChangesCompletionBlock) {
        fetchRecordZoneChangesCompletionBlock(result.error);
    }
}

void FetchRecordZoneChangesOperation::deliver(ZoneChangesPage& page,
                                              const RecordZoneID& zoneID) const
{
    for (auto& change : page.changes) {
        if (auto* record = std::get_if<Record>(&change)) {
            if (recordChangedBlock) {
                recordChangedBlock(std::move(*record));
            }
        } else if (recordWithIDWasDeletedBlock) {
            const auto& deletion = std::get<RecordDeletion>(change);
            recordWithIDWasDeletedBlock(deletion.recordID, deletion.recordType);
        }
    }
    std::vector<RecordChange>().swap(page.changes);
    if (recordZoneChangeTokensUpdatedBlock) {
        recordZoneChangeTokensUpdatedBlock(zoneID, page.token);
    }
}

void FetchRecordZoneChangesOperation::fail(const Error& error)
{
    if (fetchRecordZoneChangesCompletionBlock) {
        fetchRecordZoneChangesCompletionBlock(error);
    }
}

} // namespace platform::ck
