// The cloud operations of turning sync on and off, the queries, and the
// first journal.

#include "app/state/AppState.h"
#include "app/sync/CloudController.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/cloudkit/FetchDatabaseChangesOperation.h"
#include "platform/cloudkit/FetchRecordZoneChangesOperation.h"
#include "platform/cloudkit/FetchSubscriptionsOperation.h"
#include "platform/cloudkit/ModifyRecordZonesOperation.h"
#include "platform/cloudkit/ModifyRecordsOperation.h"
#include "platform/cloudkit/ModifySubscriptionsOperation.h"
#include "storage/SWDataDatabase.h"

#include <map>

namespace qm {
namespace {

// Every operation of sync runs for the user who waits for it.
template <typename Operation>
void runUserInitiated(platform::ck::Database& database, std::shared_ptr<Operation> operation)
{
    // Each operation is set to user-initiated quality of service before it is added to the private
    // database.
    operation->qualityOfService = platform::QualityOfService::userInitiated;
    database.add(std::move(operation));
}

// A zone fetch that failed as a whole for an expired token or a deleted zone
// says so by its zone's error, which is what the pass must react to.
platform::ck::Error zoneFetchError(const platform::ck::Error& error)
{
    using platform::ck::ErrorCode;
    // A partial failure is searched zone by zone. For example, zones A failing with another code
    // and B with changeTokenExpired return B's error. When no zone has either code, the whole
    // error is returned unchanged.
    if (error.code == ErrorCode::partialFailure) {
        for (const auto& zone : error.partialErrorsByZoneID) {
            if (zone.error.code == ErrorCode::changeTokenExpired ||
                zone.error.code == ErrorCode::userDeletedZone) {
                return zone.error;
            }
        }
    }
    return error;
}

} // namespace

platform::ck::Subscription CloudController::addDatabaseSubscription() const
{
    // The subscription ID is kSubscriptionPrefix followed by the installation identifier read from
    // the application state, so each installation has its own database subscription.
    const auto identifier =
        m_appState.read([](const AppStateData& data) { return data.identifier; });
    // A silent push: it only says that something changed.
    return platform::ck::Subscription{std::string(kSubscriptionPrefix) + identifier,
                                      platform::ck::NotificationInfo{true, ""}};
}

void CloudController::modifySubscriptions(
    std::vector<platform::ck::Subscription> subscriptionsToSave,
    std::vector<std::string> subscriptionIDsToDelete, ErrorCompletion completion)
{
    auto operation = std::make_shared<platform::ck::ModifySubscriptionsOperation>(
        std::move(subscriptionsToSave), std::move(subscriptionIDsToDelete));
    // The completion receives only the error. The lists of saved and deleted subscriptions are
    // dropped. modifyZones and modifyRecords do the same with their results.
    operation->modifySubscriptionsCompletionBlock =
        [completion = std::move(completion)](const auto&, const auto&, const auto& error) {
            completion(error);
        };
    runUserInitiated(m_container->privateCloudDatabase(), std::move(operation));
}

void CloudController::fetchSubscriptions(
    std::function<void(const std::vector<platform::ck::Subscription>&,
                       const std::optional<platform::ck::Error>&)>
        completion)
{
    auto operation = std::make_shared<platform::ck::FetchSubscriptionsOperation>();
    // The completion is handed to the operation as it is, so it receives the fetched subscriptions
    // and the error on the operation's thread.
    operation->fetchSubscriptionCompletionBlock = std::move(completion);
    runUserInitiated(m_container->privateCloudDatabase(), std::move(operation));
}

void CloudController::modifyZones(std::vector<platform::ck::RecordZone> zonesToSave,
                                  std::vector<platform::ck::RecordZoneID> zoneIDsToDelete,
                                  ErrorCompletion completion)
{
    auto operation = std::make_shared<platform::ck::ModifyRecordZonesOperation>(
        std::move(zonesToSave), std::move(zoneIDsToDelete));
    operation->modifyRecordZonesCompletionBlock =
        [completion = std::move(completion)](const auto&, const auto&, const auto& error) {
            completion(error);
        };
    runUserInitiated(m_container->privateCloudDatabase(), std::move(operation));
}

void CloudController::modifyRecords(std::vector<platform::ck::Record> recordsToSave,
                                    std::vector<platform::ck::RecordID> recordIDsToDelete,
                                    ErrorCompletion completion)
{
    auto operation = std::make_shared<platform::ck::ModifyRecordsOperation>(
        std::move(recordsToSave), std::move(recordIDsToDelete));
    operation->modifyRecordsCompletionBlock =
        [completion = std::move(completion)](const auto&, const auto&, const auto& error) {
            completion(error);
        };
    runUserInitiated(m_container->privateCloudDatabase(), std::move(operation));
}

void CloudController::fetchDatabaseChanges(
    const SyncPassPtr& pass, std::function<void(const std::vector<platform::ck::RecordZoneID>&,
                                                const std::optional<platform::ck::Error>&)>
                                 completion)
{
    // The fetch resumes from the pass's working database token, which runPassWork copies from the
    // committed tokens.
    auto operation =
        std::make_shared<platform::ck::FetchDatabaseChangesOperation>(pass->workingTokens.database);
    // The zone IDs are kept in a shared vector because the blocks outlive this call. They are
    // collected as the operation reports each changed zone.
    auto zoneIDs = std::make_shared<std::vector<platform::ck::RecordZoneID>>();
    operation->recordZoneWithIDChangedBlock = [zoneIDs](const platform::ck::RecordZoneID& zoneID) {
        zoneIDs->push_back(zoneID);
    };
    // Each intermediate token overwrites the pass's working token. Nothing is committed here;
    // endPass commits the working tokens only when the pass's outcome is none.
    operation->changeTokenUpdatedBlock = [pass](const platform::ck::ServerChangeToken& token) {
        pass->workingTokens.database = token;
    };
    operation->fetchDatabaseChangesCompletionBlock =
        [pass, zoneIDs, completion = std::move(completion)](
            const std::optional<platform::ck::ServerChangeToken>& token, bool,
            const std::optional<platform::ck::Error>& error) {
            // The final token replaces the working token whatever it is, even when the operation
            // ended with an error. The error then decides the outcome, so the token is not
            // committed.
            pass->workingTokens.database = token;
            completion(*zoneIDs, error);
        };
    runUserInitiated(m_container->privateCloudDatabase(), std::move(operation));
}

void CloudController::fetchZoneChanges(const SyncPassPtr& pass,
                                       std::vector<platform::ck::RecordZoneID> zoneIDs,
                                       FetchCompletion completion)
{
    std::map<platform::ck::RecordZoneID, platform::ck::ZoneConfiguration> configurations;
    // Only the data zone resumes from the pass's data-zone token. Every other zone gets a default
    // configuration with no token.
    for (const auto& zoneID : zoneIDs) {
        configurations[zoneID] = zoneID == m_dataRecordZoneID
                                     ? platform::ck::ZoneConfiguration{pass->workingTokens.dataZone}
                                     : platform::ck::ZoneConfiguration{};
    }
    auto operation = std::make_shared<platform::ck::FetchRecordZoneChangesOperation>(
        std::move(zoneIDs), std::move(configurations));
    auto fetched = std::make_shared<FetchedChanges>();
    // The flag is set before the operation runs, so the merge sees the zones as fetched even when
    // the fetch then fails.
    fetched->zonesFetched = true;
    operation->recordChangedBlock = [fetched](const platform::ck::Record& record) {
        fetched->incoming.add(record);
    };
    // Deletions are sorted into two lists by record type. A deleted record of any other type is
    // ignored.
    operation->recordWithIDWasDeletedBlock = [fetched](const platform::ck::RecordID& recordID,
                                                       const std::string& recordType) {
        if (recordType == BlockerProfileRecord::kRecordType) {
            fetched->deletedBlockerProfileIDs.push_back(recordID.recordName);
        } else if (recordType == CustomRuleRecord::kRecordType) {
            fetched->deletedCustomRuleIDs.push_back(recordID.recordName);
        }
    };
    // Token updates are written into the pass's working data-zone token, not committed.
    operation->recordZoneChangeTokensUpdatedBlock =
        [pass](const platform::ck::RecordZoneID&, const platform::ck::ServerChangeToken& token) {
            pass->workingTokens.dataZone = token;
        };
    operation->recordZoneFetchCompletionBlock =
        [pass](const platform::ck::RecordZoneID&,
               const std::optional<platform::ck::ServerChangeToken>& token, bool,
               const std::optional<platform::ck::Error>&) {
            // A zone that finishes without a token leaves the last token reported for it in place.
            if (token) {
                pass->workingTokens.dataZone = token;
            }
        };
    operation->fetchRecordZoneChangesCompletionBlock =
        [fetched,
         completion = std::move(completion)](const std::optional<platform::ck::Error>& error) {
            if (error) {
                // A whole-operation error is narrowed by zoneFetchError, so an expired token or
                // deleted zone reaches the pass as its own error code.
                fetched->error = zoneFetchError(*error);
            }
            // On a turn of its own: the operation's pages are gone by the merge.
            platform::globalQueue().async(
                [fetched, completion] { completion(std::move(*fetched)); });
        };
    runUserInitiated(m_container->privateCloudDatabase(), std::move(operation));
}

void CloudController::queryRecords(std::string_view recordType, QueryCompletion completion)
{
    // An empty configuration map gives the data zone no saved token, so every record in the zone
    // is reported, not just recent changes.
    auto operation = std::make_shared<platform::ck::FetchRecordZoneChangesOperation>(
        std::vector<platform::ck::RecordZoneID>{m_dataRecordZoneID},
        std::map<platform::ck::RecordZoneID, platform::ck::ZoneConfiguration>{});
    auto records = std::make_shared<std::vector<platform::ck::Record>>();
    operation->recordChangedBlock = [records,
                                     type = std::string(recordType)](platform::ck::Record record) {
        // Records of other types are dropped as they arrive. Only the requested type reaches the
        // completion.
        if (record.recordType() == type) {
            records->push_back(std::move(record));
        }
    };
    operation->fetchRecordZoneChangesCompletionBlock =
        [records,
         completion = std::move(completion)](const std::optional<platform::ck::Error>& error) {
            // The records collected so far are handed over together with any error, so a failed
            // query can still deliver some records.
            completion(std::move(*records), error);
        };
    runUserInitiated(m_container->privateCloudDatabase(), std::move(operation));
}

void CloudController::removeData(ErrorCompletion completion)
{
    // The two queries run one after the other. The second runs even when the first failed, and
    // only the outer callback is guarded.
    queryRecords(BlockerProfileRecord::kRecordType,
                 guarded([completion = std::move(completion)](
                             CloudController& self, std::vector<platform::ck::Record>,
                             const std::optional<platform::ck::Error>& profilesError) {
                     self.queryRecords(CustomRuleRecord::kRecordType,
                                       [profilesError, completion](
                                           std::vector<platform::ck::Record>,
                                           const std::optional<platform::ck::Error>& rulesError) {
                                           // The profiles query's error takes precedence. For
                                           // example, if both queries fail, only the first error
                                           // is reported.
                                           completion(profilesError ? profilesError : rulesError);
                                       });
                 }));
}

void CloudController::createLocalData(const std::function<void()>& completion)
{
    // The profile store's turn keeps the user's edits out while the store is
    // read and journalled; an edit after it finds the journal switch set.
    m_database.queue().sync([this] {
        // Both stores are read inside the turn. If either read fails, nothing is journalled and
        // m_turnOnJournalled stays unset.
        const auto profiles = m_database.getBlockerProfilesInTurn();
        const auto rules = m_database.getCustomRulesInTurn();
        if (!profiles || !rules) {
            platform::generalLog().error("Sync: the local data could not be read to be journalled");
            return;
        }
        std::vector<BlockerProfileRecordPtr> profileRecords;
        for (const auto& profile : *profiles) {
            // Each profile and rule becomes a record marked for saving, so the whole local store
            // is uploaded by the next pass.
            profileRecords.push_back(
                std::make_shared<BlockerProfileRecord>(*profile, SyncRecordOperation::save));
        }
        std::vector<CustomRuleRecordPtr> ruleRecords;
        for (const auto& rule : *rules) {
            ruleRecords.push_back(
                std::make_shared<CustomRuleRecord>(*rule, SyncRecordOperation::save));
        }
        if (const auto journalled = m_swDataWrapper.addRecordsDetails(profileRecords, ruleRecords);
            !journalled) {
            platform::generalLog().error("Sync: the local data could not be journalled: " +
                                         journalled.message());
            return;
        }
        // The flag is set only when both reads and the journal write succeeded.
        m_turnOnJournalled = true;
    });
    // The completion is called after the turn ends, whether or not the journalling succeeded.
    completion();
}

} // namespace qm
