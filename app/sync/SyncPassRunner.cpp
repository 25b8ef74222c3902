// The steps of a sync pass and the reactions to their outcomes; the fetch.

#include "app/sync/SyncPassRunner.h"

#include "app/core/NotificationRecords.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "platform/Clock.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/cloudkit/FetchDatabaseChangesOperation.h"
#include "platform/cloudkit/FetchRecordZoneChangesOperation.h"
#include "storage/SWDataWrapper.h"

#include <algorithm>
#include <map>

namespace qm {
namespace {

using platform::ck::ErrorCode;

// A zone fetch that failed as a whole for an expired token or a deleted or
// missing zone says so by its zone's error, which is what the pass must react
// to.
platform::ck::Error zoneFetchError(const platform::ck::Error& error)
{
    if (error.code == ErrorCode::partialFailure) {
        for (const auto& zone : error.partialErrorsByZoneID) {
            if (zone.error.code == ErrorCode::changeTokenExpired ||
                zone.error.code == ErrorCode::userDeletedZone ||
                zone.error.code == ErrorCode::zoneNotFound) {
                return zone.error;
            }
        }
    }
    return error;
}

// Only "DataZone" is fetched from a token, and the cloud's tokens expire
// together: its token refused where the database took its own means that
// the zone the token knew is gone and another was made in its place, without
// what the old one held.
void takeExpiryForNewZone(std::optional<platform::ck::Error>& error)
{
    if (error && error->code == ErrorCode::changeTokenExpired) {
        error = platform::ck::Error::make(ErrorCode::zoneNotFound,
                                          "the zone was made again (" + error->message + ")");
    }
}

} // namespace

SyncPassRunner::SyncPassRunner(Links links)
    : m_appState(links.appState)
    , m_database(links.database)
    , m_cloudDatabase(links.cloudDatabase)
    , m_swDataWrapper(links.swDataWrapper)
    , m_dataWrapper(links.dataWrapper)
    , m_operations(links.operations)
    , m_account(links.account)
    , m_scheduler(links.scheduler)
    , m_guard(links.guard)
    , m_post(links.post)
    , m_check(std::move(links.check))
{
}

void SyncPassRunner::runPass(const SyncPassPtr& pass)
{
    m_scheduler.duringPass(*pass, [&] {
        pass->startTime = platform::currentTimestamp();
        const auto committed = m_account.committedTokens();
        pass->currentDatabaseToken = committed.databaseToken;
        pass->currentDataZoneToken = committed.dataZoneToken;
        syncLocalData(
            pass, m_guard([this, pass](const std::vector<platform::ck::Record>& recordsToSave,
                                       const std::vector<platform::ck::RecordID>& recordIDsToDelete,
                                       const std::optional<platform::ck::Error>& error) {
                processUpload(pass, !recordsToSave.empty() || !recordIDsToDelete.empty(), error);
            }));
    });
}

void SyncPassRunner::processUpload(const SyncPassPtr& pass, bool sent,
                                   const std::optional<platform::ck::Error>& error)
{
    if (endedByStoreFailure(pass, LocalFailureStep::upload)) {
        return;
    }
    if (!error) {
        if (!sent && !pass->fetch) {
            m_scheduler.endPass(pass);
            return;
        }
        syncChanges(pass, [this, pass](const std::optional<platform::ck::Error>& fetchError) {
            processFetch(pass, fetchError);
        });
        return;
    }
    pass->outcome = m_account.classifyUploadAndRaiseFlags(*error);
    switch (pass->outcome) {
    case CloudError::CloudErrorConflict:
        pass->mode = MergeMode::conflict;
        pass->conflictError = error;
        syncChanges(pass, [this, pass](const std::optional<platform::ck::Error>& fetchError) {
            processConflictFetch(pass, fetchError);
        });
        return;
    case CloudError::CloudErrorRateLimit:
        m_scheduler.raiseRateDelay(error->retryAfterSeconds.value_or(0));
        reRequest(pass);
        break;
    case CloudError::CloudErrorLimitExceeded:
        if (pass->batchSize > 1) {
            halveBatchSize(static_cast<std::int64_t>(std::max(
                pass->uploadedBlockerProfileIDs.size(), pass->uploadedCustomRuleIDs.size())));
        } else {
            // The upload counted the refusal on the rows it sent: asked
            // again, they are dropped at the limit and the rows behind go.
            pass->outcome = CloudError::CloudErrorOther;
        }
        reRequest(pass);
        break;
    case CloudError::CloudErrorZoneNotFound:
        restoreZone(pass);
        return;
    default:
        break;
    }
    m_scheduler.endPass(pass);
}

void SyncPassRunner::processFetch(const SyncPassPtr& pass,
                                  const std::optional<platform::ck::Error>& error)
{
    if (endedByStoreFailure(pass, LocalFailureStep::fetch)) {
        return;
    }
    if (error) {
        pass->outcome = m_account.classifyAndRaiseFlags(*error);
        if (pass->outcome == CloudError::CloudErrorTokenExpired) {
            clearAllTokens(pass);
            reRequest(pass);
        } else if (pass->outcome == CloudError::CloudErrorZoneNotFound) {
            restoreZone(pass);
            return;
        }
    }
    m_scheduler.endPass(pass);
}

void SyncPassRunner::processConflictFetch(const SyncPassPtr& pass,
                                          const std::optional<platform::ck::Error>& error)
{
    if (endedByStoreFailure(pass, LocalFailureStep::fetch)) {
        return;
    }
    if (error) {
        if (m_account.classifyAndRaiseFlags(*error) == CloudError::CloudErrorZoneNotFound) {
            pass->outcome = CloudError::CloudErrorZoneNotFound;
            restoreZone(pass);
            return;
        }
        clearAllTokens(pass);
        reRequest(pass);
    } else {
        pass->outcome = CloudError::CloudErrorNone;
    }
    m_scheduler.endPass(pass);
}

void SyncPassRunner::restoreZone(const SyncPassPtr& pass)
{
    // The old zone's system fields would have the new zone refuse the
    // records as unknown: every record goes up as a new one, unless the
    // fetch below finds it in the zone.
    if (const auto forgotten = m_swDataWrapper.removeAllRecordFieldsDetails(); !forgotten) {
        failZoneRepair(pass, forgotten);
        return;
    }
    // What the zone holds comes home first: a zone another home made again
    // holds its rules, and the deletions made into it. The rows this pass
    // sent wait for the upload after the repair.
    pass->mode = MergeMode::ordinary;
    pass->conflictError.reset();
    pass->uploadedBlockerProfileIDs.clear();
    pass->uploadedCustomRuleIDs.clear();
    pass->currentDatabaseToken.reset();
    pass->currentDataZoneToken.reset();
    syncChanges(pass, [this, pass](const std::optional<platform::ck::Error>& error) {
        processZoneContents(pass, error);
    });
}

void SyncPassRunner::processZoneContents(const SyncPassPtr& pass,
                                         const std::optional<platform::ck::Error>& error)
{
    if (endedByStoreFailure(pass, LocalFailureStep::fetch)) {
        return;
    }
    // A missing zone has nothing to bring home; any other failure leaves the
    // repair to the next pass, which meets the zone as this one did.
    if (error) {
        const auto errorClass = m_account.classifyAndRaiseFlags(*error);
        if (errorClass != CloudError::CloudErrorZoneNotFound) {
            pass->outcome = errorClass;
            m_scheduler.endPass(pass);
            return;
        }
    }
    // Journalled before the zone is saved: a zone made again without it would
    // take the old rows only.
    if (const auto journalled = m_account.journalStoreForNewZone(); !journalled) {
        failZoneRepair(pass, journalled);
        return;
    }
    m_operations.modifyZones(
        {platform::ck::RecordZone{m_operations.dataRecordZoneID()}}, {},
        m_guard([this, pass](const std::optional<platform::ck::Error>& saveError) {
            m_scheduler.duringPass(*pass, [&] { processZoneSave(pass, saveError); });
        }));
}

void SyncPassRunner::processZoneSave(const SyncPassPtr& pass,
                                     const std::optional<platform::ck::Error>& error)
{
    if (error) {
        pass->outcome = m_account.classifyAndRaiseFlags(*error);
        m_scheduler.endPass(pass);
        return;
    }
    // The pushes of a cloud that lost more than the zone come back with it.
    m_operations.modifySubscriptions(
        {m_account.addDatabaseSubscription()}, {},
        m_guard([this, pass](const std::optional<platform::ck::Error>& subscriptionError) {
            m_scheduler.duringPass(*pass, [&] {
                // Some items failing counts as saved, as at the turn-on; the
                // journal goes up whatever became of the subscription.
                if (subscriptionError) {
                    const auto errorClass = m_account.classifyAndRaiseFlags(*subscriptionError);
                    if (errorClass != CloudError::CloudErrorConflict) {
                        pass->outcome = errorClass;
                    }
                }
                reRequest(pass);
                m_scheduler.endPass(pass);
            });
        }));
}

void SyncPassRunner::failZoneRepair(const SyncPassPtr& pass, const StoreResult& failure)
{
    static_cast<void>(storeFailure(*pass, "the local data could not be journalled for the zone",
                                   ": " + failure.message()));
    endedByStoreFailure(pass, LocalFailureStep::upload);
}

void SyncPassRunner::reRequest(const SyncPassPtr& pass)
{
    m_post(notifications::kSyncPending, pass->request);
}

void SyncPassRunner::clearAllTokens(const SyncPassPtr& pass)
{
    pass->currentDatabaseToken.reset();
    pass->currentDataZoneToken.reset();
    m_account.commitTokens(SyncTokens());
}

platform::ck::Error SyncPassRunner::storeFailure(SyncPassContext& pass, const std::string& reason,
                                                 const std::string& detail)
{
    platform::generalLog().error("Sync: " + reason + detail);
    pass.outcome = CloudError::CloudErrorLocalFailure;
    return platform::ck::Error::make(platform::ck::ErrorCode::internalError, reason);
}

bool SyncPassRunner::endedByStoreFailure(const SyncPassPtr& pass, LocalFailureStep step)
{
    if (pass->outcome != CloudError::CloudErrorLocalFailure) {
        return false;
    }
    // A busy or full disk is no reason to wait for the network: the next
    // pass tries again soon, and the cloud's flags stay as they are.
    m_scheduler.raiseRateDelay(kStoreFailureRetrySeconds);
    reRequest(pass);
    if (m_storeFailures.failed()) {
        m_post(notifications::kSyncStoreFailed, step == LocalFailureStep::upload
                                                    ? platform::PlistDictionary{{"upload", true}}
                                                    : platform::PlistDictionary{});
    }
    m_scheduler.endPass(pass);
    return true;
}

std::int64_t SyncPassRunner::batchSize() const
{
    std::lock_guard lock(m_mutex);
    return m_batchSize;
}

void SyncPassRunner::halveBatchSize(std::int64_t rowsPerKind)
{
    std::lock_guard lock(m_mutex);
    m_batchSize = std::max<std::int64_t>(std::min(m_batchSize, rowsPerKind) / 2, 1);
}

void SyncPassRunner::restoreBatchSize()
{
    std::lock_guard lock(m_mutex);
    m_batchSize = kBatchSize;
}

void SyncPassRunner::tellRefusedRecords()
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(m_mutex);
        names.swap(m_refusedNames);
    }
    if (!names.empty()) {
        m_post(notifications::kSyncRecordsRefused, {{"names", stringArray(names)}});
    }
}

std::int64_t SyncPassRunner::conflictCounter() const
{
    std::lock_guard lock(m_mutex);
    return m_conflictCounter;
}

void SyncPassRunner::restartConflictCounter()
{
    std::lock_guard lock(m_mutex);
    m_conflictCounter = 0;
}

void SyncPassRunner::syncChanges(const SyncPassPtr& pass, ErrorCompletion completion)
{
    processDatabaseChanges(
        pass, [this, pass, completion = std::move(completion)](FetchedChanges fetched) {
            mergeFetchedChanges(pass, std::move(fetched), completion);
        });
}

void SyncPassRunner::processDatabaseChanges(const SyncPassPtr& pass, FetchCompletion completion)
{
    const bool databaseTokenSent = pass->currentDatabaseToken.has_value();
    fetchDatabaseChanges(
        pass, m_guard([this, pass, databaseTokenSent, completion = std::move(completion)](
                          const std::vector<platform::ck::RecordZoneID>& zoneIDs,
                          const std::optional<platform::ck::Error>& error) {
            m_scheduler.duringPass(*pass, [&] {
                if (error || zoneIDs.empty()) {
                    FetchedChanges nothing;
                    nothing.error = error;
                    completion(std::move(nothing));
                    return;
                }
                fetchZoneChanges(
                    pass, zoneIDs,
                    m_guard([this, pass, databaseTokenSent, completion](FetchedChanges fetched) {
                        if (databaseTokenSent) {
                            takeExpiryForNewZone(fetched.error);
                        }
                        m_scheduler.duringPass(*pass, [&] { completion(std::move(fetched)); });
                    }));
            });
        }));
}

void SyncPassRunner::fetchDatabaseChanges(const SyncPassPtr& pass, ZonesCompletion completion)
{
    auto operation =
        std::make_shared<platform::ck::FetchDatabaseChangesOperation>(pass->currentDatabaseToken);
    auto zoneIDs = std::make_shared<std::vector<platform::ck::RecordZoneID>>();
    operation->recordZoneWithIDChangedBlock = [zoneIDs](const platform::ck::RecordZoneID& zoneID) {
        zoneIDs->push_back(zoneID);
    };
    // Fetched all the same: the zone's own error tells a zone the user
    // deleted from one that went missing.
    operation->recordZoneWithIDWasDeletedBlock =
        [zoneIDs,
         dataZoneID = m_operations.dataRecordZoneID()](const platform::ck::RecordZoneID& zoneID) {
            if (zoneID == dataZoneID) {
                zoneIDs->push_back(zoneID);
            }
        };
    operation->changeTokenUpdatedBlock = [pass](const platform::ck::ServerChangeToken& token) {
        pass->currentDatabaseToken = token;
    };
    operation->fetchDatabaseChangesCompletionBlock =
        [pass, zoneIDs, completion = std::move(completion)](
            const std::optional<platform::ck::ServerChangeToken>& token, bool,
            const std::optional<platform::ck::Error>& error) {
            pass->currentDatabaseToken = token;
            completion(*zoneIDs, error);
        };
    m_operations.run(std::move(operation));
}

void SyncPassRunner::fetchZoneChanges(const SyncPassPtr& pass,
                                      std::vector<platform::ck::RecordZoneID> zoneIDs,
                                      FetchCompletion completion)
{
    std::map<platform::ck::RecordZoneID, platform::ck::ZoneConfiguration> configurations;
    for (const auto& zoneID : zoneIDs) {
        configurations[zoneID] = zoneID == m_operations.dataRecordZoneID()
                                     ? platform::ck::ZoneConfiguration{pass->currentDataZoneToken}
                                     : platform::ck::ZoneConfiguration{};
    }
    auto operation = std::make_shared<platform::ck::FetchRecordZoneChangesOperation>(
        std::move(zoneIDs), std::move(configurations));
    auto fetched = std::make_shared<FetchedChanges>();
    fetched->zonesFetched = true;
    operation->recordChangedBlock = [fetched](const platform::ck::Record& record) {
        fetched->incoming.add(record);
    };
    operation->recordWithIDWasDeletedBlock = [fetched](const platform::ck::RecordID& recordID,
                                                       const std::string& recordType) {
        if (recordType == BlockerProfileRecord::kRecordType) {
            fetched->deletedBlockerProfileIDs.push_back(recordID.recordName);
        } else if (recordType == CustomRuleRecord::kRecordType) {
            fetched->deletedCustomRuleIDs.push_back(recordID.recordName);
        } else if (recordType.empty()) {
            fetched->deletedWithoutType.push_back(recordID.recordName);
        }
    };
    operation->recordZoneChangeTokensUpdatedBlock =
        [pass](const platform::ck::RecordZoneID&, const platform::ck::ServerChangeToken& token) {
            pass->currentDataZoneToken = token;
        };
    operation->recordZoneFetchCompletionBlock =
        [pass](const platform::ck::RecordZoneID&,
               const std::optional<platform::ck::ServerChangeToken>& token, bool,
               const std::optional<platform::ck::Error>&) {
            if (token) {
                pass->currentDataZoneToken = token;
            }
        };
    operation->fetchRecordZoneChangesCompletionBlock =
        [fetched,
         completion = std::move(completion)](const std::optional<platform::ck::Error>& error) {
            if (error) {
                fetched->error = zoneFetchError(*error);
            }
            // On a turn of its own: the operation's pages are gone by the merge.
            platform::globalQueue().async(
                [fetched, completion] { completion(std::move(*fetched)); });
        };
    m_operations.run(std::move(operation));
}

} // namespace qm
