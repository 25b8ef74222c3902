#include "app/sync/DataWrapper.h"

#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "model/CustomRuleSearch.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"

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

void DataWrapper::processSyncDetails(const SyncRulesInfo& details)
{
    const auto addedRows = CustomRuleSearch::initWithCustomRules(details.addedCustomRules);
    const auto updatedRows = CustomRuleSearch::initWithCustomRules(details.updatedCustomRules);
    // The first rule of the list is inserted last and so lists first.
    const std::vector<CustomRulePtr> addedNewestFirst(details.addedCustomRules.rbegin(),
                                                      details.addedCustomRules.rend());
    // The rows follow the profile store's commits: a process killed in
    // between has the next start fill them again.
    const auto unfinished = m_searchDatabase.markUnfinished();
    m_database.queue().sync([&] {
        m_database.beginTransaction();
        m_database.addBlockerProfiles(details.addedBlockerProfiles, true);
        m_database.addCustomRules(addedNewestFirst, true);
        m_database.updateBlockerProfiles(details.updatedBlockerProfiles, true);
        m_database.updateCustomRules(details.updatedCustomRules, true);
        m_database.commitTransaction();

        m_database.beginTransaction();
        m_database.removeBlockerProfiles(details.deletedBlockerProfileIDs);
        m_database.removeCustomRules(details.deletedCustomRuleIDs);
        m_database.commitTransaction();

        m_searchDatabase.queue().sync([&] {
            m_searchDatabase.beginTransaction();
            m_searchDatabase.addCustomRulesSearch(addedRows);
            SWSearchDatabase::reportWrite(m_searchDatabase.updateCustomRulesSearch(updatedRows),
                                          SWSearchDatabase::kUpdateFailed);
            SWSearchDatabase::reportWrite(
                m_searchDatabase.removeSpecificCustomRulesSearch(details.deletedCustomRuleIDs),
                SWSearchDatabase::kRemovalFailed);
            m_searchDatabase.commitFollowingTransaction();
        });
    });
}

void DataWrapper::processSyncMergeDetails(const std::vector<BlockerProfilePtr>& profiles,
                                          const std::vector<CustomRulePtr>& rules, bool sync)
{
    const auto rows = CustomRuleSearch::initWithCustomRules(rules);
    const auto unfinished = m_searchDatabase.markUnfinished();
    m_database.queue().sync([&] {
        m_database.beginTransaction();
        m_database.updateBlockerProfiles(profiles, sync);
        m_database.updateCustomRules(rules, sync);
        m_database.commitTransaction();

        m_searchDatabase.queue().sync([&] {
            m_searchDatabase.beginTransaction();
            SWSearchDatabase::reportWrite(m_searchDatabase.updateCustomRulesSearch(rows),
                                          SWSearchDatabase::kUpdateFailed);
            m_searchDatabase.commitFollowingTransaction();
        });

        addBlockerProfileRecordsDetails(profiles, SyncRecordOperation::save, true);
        addCustomRuleRecordsDetails(rules, SyncRecordOperation::save, true);
    });
}

void DataWrapper::addBlockerProfileRecordsDetails(const std::vector<BlockerProfilePtr>& profiles,
                                                  SyncRecordOperation operation, bool force)
{
    if (journals(force)) {
        m_journalWriter.journalBlockerProfiles(profiles, operation);
        postSyncPending();
    }
}

void DataWrapper::addCustomRuleRecordsDetails(const std::vector<CustomRulePtr>& rules,
                                              SyncRecordOperation operation, bool force)
{
    if (journals(force)) {
        m_journalWriter.journalCustomRules(rules, operation);
        postSyncPending();
    }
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
