/*
 * Fetches record changes for a list of zones. perform builds one request per zone with its
 * starting token. fetchZoneChanges then calls an OperationReceiver during the fetch, which turns
 * each page and each zone end into the operation's callbacks. The overall completion gets
 * fetchZoneChanges' error once it returns, and fail reaches only that completion.
 */
#include "platform/cloudkit/FetchRecordZoneChangesOperation.h"

namespace platform::ck {

FetchRecordZoneChangesOperation::FetchRecordZoneChangesOperation(
    std::vector<RecordZoneID> zoneIDs, std::map<RecordZoneID, ZoneConfiguration> configurations)
    : recordZoneIDs(std::move(zoneIDs))
    , configurationsByRecordZoneID(std::move(configurations))
{
}

namespace {

// Hands each change of a page to the operation's callbacks as the cloud makes it.
class OperationReceiver final : public ZoneChangesReceiver {
public:
    explicit OperationReceiver(const FetchRecordZoneChangesOperation& operation)
        : m_operation(operation)
    {
    }

    // A change is either a Record, which is moved out to the callback, or a RecordDeletion. The
    // page's token is reported only after all of its changes, so the token arrives after every
    // change it covers.
    void receivePage(const RecordZoneID& zoneID, ZoneChangesPage page) override
    {
        for (auto& change : page.changes) {
            if (auto* record = std::get_if<Record>(&change)) {
                if (m_operation.recordChangedBlock) {
                    m_operation.recordChangedBlock(std::move(*record));
                }
            } else if (m_operation.recordWithIDWasDeletedBlock) {
                const auto& deletion = std::get<RecordDeletion>(change);
                m_operation.recordWithIDWasDeletedBlock(deletion.recordID, deletion.recordType);
            }
        }
        if (m_operation.recordZoneChangeTokensUpdatedBlock) {
            m_operation.recordZoneChangeTokensUpdatedBlock(zoneID, page.token);
        }
    }

    void endZone(const RecordZoneID& zoneID, const std::optional<ServerChangeToken>& finalToken,
                 const std::optional<Error>& error) override
    {
        if (m_operation.recordZoneFetchCompletionBlock) {
            m_operation.recordZoneFetchCompletionBlock(zoneID, finalToken, false, error);
        }
    }

private:
    // Held by reference: the receiver lives on perform's stack, within the operation's lifetime.
    const FetchRecordZoneChangesOperation& m_operation;
};

} // namespace

void FetchRecordZoneChangesOperation::perform(CloudServer& server, const Caller& caller)
{
    std::vector<ZoneChangesRequest> requests;
    for (const auto& zoneID : recordZoneIDs) {
        // A zone with no configuration gets no token, so every record of the zone comes back.
        const auto configuration = configurationsByRecordZoneID.find(zoneID);
        requests.push_back({zoneID, configuration == configurationsByRecordZoneID.end()
                                        ? std::nullopt
                                        : configuration->second.previousServerChangeToken});
    }
    OperationReceiver receiver(*this);
    const auto error = server.fetchZoneChanges(caller, requests, receiver);
    if (fetchRecordZoneChangesCompletionBlock) {
        fetchRecordZoneChangesCompletionBlock(error);
    }
}

void FetchRecordZoneChangesOperation::fail(const Error& error)
{
    if (fetchRecordZoneChangesCompletionBlock) {
        fetchRecordZoneChangesCompletionBlock(error);
    }
}

} // namespace platform::ck
