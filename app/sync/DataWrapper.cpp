/*
 * Applies changes from the cloud to the profile store and keeps the search store and the upload
 * journal in step with it. processSyncDetails and processSyncMergeDetails run synchronously on the
 * profile store's queue. They commit the profile store first, and only then write search rows on
 * the search store's queue, in a transaction that follows that commit. Merged rows, and rows from
 * other callers while cloud status allows it, go to the journal through m_journalWriter, and each
 * successful journal write posts a pending-sync notification.
 */
#include "app/sync/DataWrapper.h"

#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "model/CustomRuleSearch.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/StoreStatements.h"

#include <algorithm>

namespace qm {
namespace {

// The search rows made and written this many rules at a time, so that the
// rows of a whole store are never all held.
constexpr std::size_t kSearchRowsSlice = 2000;

// Writes the rules' search rows a slice at a time, in order, until a slice
// fails.
template <typename Write>
StoreResult writeSearchRows(const std::vector<CustomRulePtr>& rules, const Write& write)
{
    // For example, 4500 rules give three slices: 0 to 2000, 2000 to 4000 and 4000 to 4500.
    for (std::size_t start = 0; start < rules.size(); start += kSearchRowsSlice) {
        const auto end = rules.begin() + static_cast<std::ptrdiff_t>(
                                             std::min(start + kSearchRowsSlice, rules.size()));
        const std::vector<CustomRulePtr> slice(rules.begin() + static_cast<std::ptrdiff_t>(start),
                                               end);
        // On the first failed write its result is returned, and the remaining slices are not
        // written.
        if (auto written = write(CustomRuleSearch::initWithCustomRules(slice)); !written) {
            return written;
        }
    }
    // An empty rule list writes nothing and returns success.
    return {};
}

} // namespace

// The journal writer is built over the cloud database, which this class does not keep otherwise.
DataWrapper::DataWrapper(AppState& appState, SWDataDatabase& database,
                         SWSearchDatabase& searchDatabase, SWCloudDatabase& cloudDatabase,
                         platform::NotificationCenter& center)
    : m_appState(appState)
    , m_database(database)
    , m_searchDatabase(searchDatabase)
    , m_journalWriter(cloudDatabase)
    , m_center(center)
{
}

StoreResult DataWrapper::processSyncDetails(const SWCloudSync& details)
{
    // The first rule of the list is inserted last and so lists first.
    const std::vector<CustomRulePtr> addedNewestFirst(details.addedCustomRules.rbegin(),
                                                      details.addedCustomRules.rend());
    // The rows follow the profile store's commits: a process killed in
    // between has the next start fill them again.
    const auto unfinished = m_searchDatabase.markUnfinished();
    // Everything below runs synchronously on the profile store's queue. The search writes are
    // nested on the search store's queue from inside it.
    return m_database.queue().sync([&] {
        // Additions and updates commit in one transaction and deletions in a second. A failure in
        // the deletions therefore does not undo the first, already committed.
        auto applied = allOf(
            [&] {
                return runTransaction(m_database, [&] {
                    return allOf(
                        [&] {
                            return m_database.addBlockerProfiles(details.addedBlockerProfiles,
                                                                 true);
                        },
                        [&] { return m_database.addCustomRules(addedNewestFirst, true); },
                        [&] {
                            return m_database.updateBlockerProfiles(details.updatedBlockerProfiles,
                                                                    true);
                        },
                        [&] {
                            return m_database.updateCustomRules(details.updatedCustomRules, true);
                        });
                });
            },
            [&] {
                return runTransaction(m_database, [&] {
                    return allOf(
                        [&] {
                            return m_database.removeBlockerProfiles(
                                details.deletedBlockerProfileIDs);
                        },
                        [&] { return m_database.removeCustomRules(details.deletedCustomRuleIDs); });
                });
            });
        // If the profile store failed, the search store is left untouched.
        if (!applied) {
            return applied;
        }
        return m_searchDatabase.queue().sync([&] {
            return m_searchDatabase.runFollowingTransaction([&] {
                return allOf(
                    [&] {
                        // Search rows for added rules are made from the list in its received
                        // order, not from the reversed copy.
                        return writeSearchRows(details.addedCustomRules, [&](const auto& rows) {
                            return m_searchDatabase.addCustomRulesSearch(rows);
                        });
                    },
                    [&] {
                        auto updated =
                            writeSearchRows(details.updatedCustomRules, [&](const auto& rows) {
                                return m_searchDatabase.updateCustomRulesSearch(rows);
                            });
                        // Update and removal failures are reported through reportWrite; additions
                        // are only returned.
                        SWSearchDatabase::reportWrite(updated, SWSearchDatabase::kUpdateFailed);
                        return updated;
                    },
                    [&] {
                        auto removed = m_searchDatabase.removeSpecificCustomRulesSearch(
                            details.deletedCustomRuleIDs);
                        SWSearchDatabase::reportWrite(removed, SWSearchDatabase::kRemovalFailed);
                        return removed;
                    });
            });
        });
    });
}

void DataWrapper::releaseStoreCaches()
{
    m_database.releaseCacheMemory();
    m_searchDatabase.releaseCacheMemory();
}

StoreResult DataWrapper::processSyncMergeDetails(const std::vector<BlockerProfilePtr>& profiles,
                                                 const std::vector<CustomRulePtr>& rules, bool sync)
{
    // The search rows are built before the profile store's queue is entered.
    const auto rows = CustomRuleSearch::initWithCustomRules(rules);
    // Held in a local until the method returns, across both stores' writes.
    const auto unfinished = m_searchDatabase.markUnfinished();
    return m_database.queue().sync([&] {
        auto merged = runTransaction(m_database, [&] {
            return allOf([&] { return m_database.updateBlockerProfiles(profiles, sync); },
                         [&] { return m_database.updateCustomRules(rules, sync); });
        });
        if (!merged) {
            return merged;
        }
        auto indexed = m_searchDatabase.queue().sync([&] {
            return m_searchDatabase.runFollowingTransaction([&] {
                auto updated = m_searchDatabase.updateCustomRulesSearch(rows);
                SWSearchDatabase::reportWrite(updated, SWSearchDatabase::kUpdateFailed);
                return updated;
            });
        });
        return allOf(
            [&] { return indexed; },
            [&] {
                // force is true, so merged rows are journalled whatever checkCloudStatus says.
                return addBlockerProfileRecordsDetails(profiles, SyncRecordOperation::save, true);
            },
            [&] { return addCustomRuleRecordsDetails(rules, SyncRecordOperation::save, true); });
    });
}

StoreResult
DataWrapper::addBlockerProfileRecordsDetails(const std::vector<BlockerProfilePtr>& profiles,
                                             SyncRecordOperation operation, bool force)
{
    // When not forced and checkCloudStatus is false, nothing is journalled and success is returned
    // without any notification.
    if (!journals(force)) {
        return {};
    }
    auto journaled = m_journalWriter.journalBlockerProfiles(profiles, operation);
    // A pending sync is posted only after a successful journal write.
    if (journaled) {
        postSyncPending();
    }
    return journaled;
}

StoreResult DataWrapper::addCustomRuleRecordsDetails(const std::vector<CustomRulePtr>& rules,
                                                     SyncRecordOperation operation, bool force)
{
    if (!journals(force)) {
        return {};
    }
    auto journaled = m_journalWriter.journalCustomRules(rules, operation);
    if (journaled) {
        postSyncPending();
    }
    return journaled;
}

bool DataWrapper::journals(bool force) const
{
    return force || m_appState.checkCloudStatus();
}

void DataWrapper::postSyncPending()
{
    // The notification is posted with this wrapper as its object.
    m_center.post(std::string(notifications::kSyncPending), this);
}

} // namespace qm
