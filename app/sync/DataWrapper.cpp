#include "app/sync/DataWrapper.h"

#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "model/CustomRuleSearch.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/StoreStatements.h"

namespace qm {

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
    const auto addedRows = CustomRuleSearch::initWithCustomRules(details.addedCustomRules);
    const auto updatedRows = CustomRuleSearch::initWithCustomRules(details.updatedCustomRules);
    // The first rule of the list is inserted last and so lists first.
    const std::vector<CustomRulePtr> addedNewestFirst(details.addedCustomRules.rbegin(),
                                                      details.addedCustomRules.rend());
    // The rows follow the profile store's commits: a process killed in
    // between has the next start fill them again.
    const auto unfinished = m_searchDatabase.markUnfinished();
    return m_database.queue().sync([&] {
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
        if (!applied) {
            return applied;
        }
        return m_searchDatabase.queue().sync([&] {
            return m_searchDatabase.runFollowingTransaction([&] {
                return allOf(
                    [&] { return m_searchDatabase.addCustomRulesSearch(addedRows); },
                    [&] {
                        auto updated = m_searchDatabase.updateCustomRulesSearch(updatedRows);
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

StoreResult DataWrapper::processSyncMergeDetails(const std::vector<BlockerProfilePtr>& profiles,
                                                 const std::vector<CustomRulePtr>& rules, bool sync)
{
    const auto rows = CustomRuleSearch::initWithCustomRules(rules);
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
                return addBlockerProfileRecordsDetails(profiles, SyncRecordOperation::save, true);
            },
            [&] { return addCustomRuleRecordsDetails(rules, SyncRecordOperation::save, true); });
    });
}

StoreResult
DataWrapper::addBlockerProfileRecordsDetails(const std::vector<BlockerProfilePtr>& profiles,
                                             SyncRecordOperation operation, bool force)
{
    if (!journals(force)) {
        return {};
    }
    auto journaled = m_journalWriter.journalBlockerProfiles(profiles, operation);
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
    m_center.post(std::string(notifications::kSyncPending), this);
}

} // namespace qm
