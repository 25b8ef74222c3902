// Fetch and merge of a sync pass, the journal clean-up and the resolution
// of rejected uploads.

#include "app/core/UnusableRules.h"
#include "app/state/AppState.h"
#include "app/sync/DataWrapper.h"
#include "app/sync/IncomingMerge.h"
#include "app/sync/SyncPassRunner.h"
#include "platform/Log.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"
#include "storage/StoreStatements.h"

#include <algorithm>
#include <type_traits>

namespace qm {
namespace {

MergeLookups storeLookups(SWDataDatabase& database, SWCloudDatabase& journal)
{
    using Identifiers = std::vector<std::string>;
    return {
        [&database](const Identifiers& identifiers) {
            return database.getBlockerProfilesWithIDs(identifiers);
        },
        [&database](const Identifiers& identifiers) {
            return database.getCustomRulesWithIDs(identifiers);
        },
        [&journal](const Identifiers& identifiers) {
            return journal.getBlockerProfileRecordsWithIDs(identifiers);
        },
        [&journal](const Identifiers& identifiers) {
            return journal.getCustomRuleRecordsWithIDs(identifiers);
        },
    };
}

template <typename Item>
std::vector<std::string> identifiersOf(const std::vector<std::shared_ptr<Item>>& items,
                                       const std::vector<std::string>& followedBy)
{
    std::vector<std::string> identifiers;
    for (const auto& item : items) {
        if constexpr (std::is_same_v<Item, BlockerProfile>) {
            identifiers.push_back(item->blockerProfileID().value_or(""));
        } else {
            identifiers.push_back(item->ruleID().value_or(""));
        }
    }
    identifiers.insert(identifiers.end(), followedBy.begin(), followedBy.end());
    return identifiers;
}

// Turns off the arrived rules the browser cannot use; their identifiers.
std::vector<std::string> turnOffUnusableArrivals(const SWCloudSync& details,
                                                 const RuleChecker& check)
{
    auto arrived = details.addedCustomRules;
    arrived.insert(arrived.end(), details.updatedCustomRules.begin(),
                   details.updatedCustomRules.end());
    std::vector<std::string> identifiers;
    for (const auto& rule : turnOffUnusableRules(arrived, check)) {
        identifiers.push_back(rule->ruleID().value_or(""));
    }
    return identifiers;
}

bool nothingArrived(const SyncPassRunner::FetchedChanges& fetched)
{
    return fetched.incoming.empty() && fetched.deletedBlockerProfileIDs.empty() &&
           fetched.deletedCustomRuleIDs.empty() && fetched.deletedWithoutType.empty();
}

// The deletions of no known type joined to those of their items' kinds;
// false when the local items cannot be read.
[[nodiscard]] bool sortDeletions(SyncPassRunner::FetchedChanges& fetched,
                                 const MergeLookups& lookups)
{
    if (fetched.deletedWithoutType.empty()) {
        return true;
    }
    const auto sorted = sortUntypedDeletions(fetched.deletedWithoutType, lookups);
    if (!sorted) {
        return false;
    }
    const auto append = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
        to.insert(to.end(), from.begin(), from.end());
    };
    append(fetched.deletedBlockerProfileIDs, sorted->blockerProfileIDs);
    append(fetched.deletedCustomRuleIDs, sorted->ruleIDs);
    return true;
}

} // namespace

void SyncPassRunner::mergeFetchedChanges(const SyncPassPtr& pass, FetchedChanges fetched,
                                         const ErrorCompletion& completion)
{
    if (fetched.error) {
        m_account.classifyAndRaiseFlags(*fetched.error);
        if (nothingArrived(fetched)) {
            completion(fetched.error);
            return;
        }
    }
    // The active profile and its rules as they were before the merge.
    const auto activeProfileID =
        m_appState.read([](const AppStateData& data) { return data.activeProfileID; });
    // Unread, as none: the clean-up then keeps the active list.
    const auto activeProfile = m_database.getBlockerProfile(activeProfileID).value_or(nullptr);
    // Unread rules count as none: the clean-up then keeps the active list.
    const auto activeRules =
        m_database.getCustomRules(activeProfileID).value_or(std::vector<CustomRulePtr>());

    const auto arrived = fetched.incoming.entries().size();
    const auto lookups = storeLookups(m_database, m_cloudDatabase);
    auto merged =
        sortDeletions(fetched, lookups)
            ? mergeIncomingChanges(std::move(fetched.incoming), fetched.deletedBlockerProfileIDs,
                                   fetched.deletedCustomRuleIDs, pass->mode, lookups)
            : std::nullopt;
    // Unread local items are never taken for none: nothing is written.
    if (!merged) {
        completion(storeFailure(*pass, "the local items could not be read for the merge"));
        return;
    }
    auto& changes = *merged;
    auto& details = changes.details;
    details.zonesFetched = fetched.zonesFetched;
    details.activeBlockerProfile = activeProfile;
    for (const auto& rule : activeRules) {
        details.activeCustomRuleIDs.push_back(rule->ruleID().value_or(""));
    }
    details.activity = pass->activity;
    // As pasted and imported rules: one the browser refuses would fail
    // every reload of its profile.
    details.turnedOffCustomRuleIDs = turnOffUnusableArrivals(details, m_check);

    // The changes that could not be stored end the pass as failed: its
    // change tokens are not kept, so the next pass fetches them again.
    const auto stored = allOf(
        [&] {
            return m_swDataWrapper.processSyncRecordDetails(changes.recordFields,
                                                            details.deletedBlockerProfileIDs,
                                                            details.deletedCustomRuleIDs);
        },
        [&] {
            std::vector<RecordFieldPtr>().swap(changes.recordFields);
            return m_dataWrapper.processSyncDetails(details);
        });
    if (!stored) {
        completion(storeFailure(*pass, "the fetched changes could not be stored",
                                ": " + stored.message()));
        return;
    }
    m_storeFailures.succeeded();
    // The stores' caches a whole store filled would stay beside the
    // announcement's archives.
    if (arrived > static_cast<std::size_t>(kBatchSize)) {
        m_dataWrapper.releaseStoreCaches();
        m_cloudDatabase.releaseCacheMemory();
    }
    removeJournalRows(changes.staleProfileRows, changes.staleRuleRows);
    const bool resolved = pass->mode != MergeMode::conflict || settleConflict(*pass, details);
    // The clean-up needs the updated and deleted items only: the added ones
    // go as they are archived.
    auto userInfo = details.takeUserInfo();
    m_post(notifications::kSyncRules, std::move(userInfo));
    clearLocalData(*pass, details);
    // The merge is stored and announced; a resolution that could not read
    // wrote nothing and ends the pass as failed.
    completion(resolved
                   ? fetched.error
                   : storeFailure(*pass, "the local items could not be read for the resolution"));
}

bool SyncPassRunner::settleConflict(const SyncPassContext& pass, const SWCloudSync& details)
{
    bool resolve = false;
    {
        std::lock_guard lock(m_mutex);
        resolve = ++m_conflictCounter > 2;
    }
    if (resolve) {
        return resolveSyncConflict(pass.conflictError);
    }
    if (!details.mergedBlockerProfiles.empty() || !details.mergedCustomRules.empty()) {
        // Only logged: the conflict comes back with the next upload.
        static_cast<void>(m_dataWrapper.processSyncMergeDetails(details.mergedBlockerProfiles,
                                                                details.mergedCustomRules, false));
    }
    return true;
}

void SyncPassRunner::clearLocalData(const SyncPassContext& pass, const SWCloudSync& details)
{
    // Only logged: records left behind go up again with a later pass.
    if (pass.mode == MergeMode::conflict) {
        static_cast<void>(m_swDataWrapper.removeSpecificRecordDetails(
            pass.startTime,
            identifiersOf(details.updatedBlockerProfiles, details.deletedBlockerProfileIDs),
            identifiersOf(details.updatedCustomRules, details.deletedCustomRuleIDs)));
    } else {
        static_cast<void>(m_swDataWrapper.removeSpecificRecordDetails(
            pass.startTime, pass.uploadedBlockerProfileIDs, pass.uploadedCustomRuleIDs));
    }
    if (m_account.checkLocalSync()) {
        m_post(notifications::kSyncPending);
        return;
    }
    // Nothing is left that a smaller batch was halved for.
    restoreBatchSize();
}

bool SyncPassRunner::resolveSyncConflict(const std::optional<platform::ck::Error>& partialFailure)
{
    using platform::ck::ErrorCode;
    if (!partialFailure) {
        return true;
    }
    std::vector<platform::ck::Record> serverRecords;
    for (const auto& item : partialFailure->partialErrorsByItemID) {
        switch (item.error.code) {
        case ErrorCode::serverRecordChanged:
            if (item.error.serverRecord) {
                serverRecords.push_back(*item.error.serverRecord);
            }
            break;
        case ErrorCode::limitExceeded:
            halveBatchSize();
            break;
        case ErrorCode::userDeletedZone:
            m_post(notifications::kSyncStop);
            break;
        default:
            break;
        }
    }
    const auto resolved =
        resolveConflicts(serverRecords, storeLookups(m_database, m_cloudDatabase));
    if (!resolved) {
        return false;
    }
    const auto& resolution = *resolved;
    // Only logged: an unresolved conflict comes back with the next upload.
    if (!resolution.recordFields.empty()) {
        static_cast<void>(
            m_swDataWrapper.processSyncRecordDetails(resolution.recordFields, {}, {}));
    }
    if (!resolution.serverProfiles.empty() || !resolution.serverRules.empty()) {
        static_cast<void>(m_dataWrapper.processSyncMergeDetails(resolution.serverProfiles,
                                                                resolution.serverRules, true));
    }
    if (!resolution.changedRules.empty()) {
        static_cast<void>(
            m_dataWrapper.processSyncMergeDetails({}, resolution.changedRules, false));
    }
    return true;
}

} // namespace qm
