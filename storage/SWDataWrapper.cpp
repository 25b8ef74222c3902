#include "storage/SWDataWrapper.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <iterator>

namespace qm {
namespace {

// A turn on a store: one block on its queue running `writes` in one
// transaction, then `afterCommit` while the queue is still held.
template <typename Writes, typename AfterCommit>
void transactionTurn(SWDatabase& database, const Writes& writes, const AfterCommit& afterCommit)
{
    database.queue().sync([&] {
        database.beginTransaction();
        writes();
        database.commitTransaction();
        afterCommit();
    });
}

template <typename Writes> void transactionTurn(SWDatabase& database, const Writes& writes)
{
    transactionTurn(database, writes, [] {});
}

// A turn on the search store whose rows follow a commit of the profile
// store: its caller took the store's unfinished mark before that commit.
template <typename Writes>
void followingSearchTurn(SWSearchDatabase& database, const Writes& writes)
{
    database.queue().sync([&] {
        database.beginTransaction();
        writes();
        database.commitFollowingTransaction();
    });
}

// A following search turn of one write that says whether it ran; a failed
// one is logged with what it left undone.
template <typename Write>
void searchWriteTurn(SWSearchDatabase& database, std::string_view failure, const Write& write)
{
    bool written = false;
    followingSearchTurn(database, [&] { written = write(); });
    SWSearchDatabase::reportWrite(written, failure);
}

// Inside a turn on the search store: the profile's rows become those of the
// rules; a failure is logged.
void replaceSearchRows(SWSearchDatabase& search, std::string_view blockerProfileID,
                       const std::vector<CustomRulePtr>& rules)
{
    SWSearchDatabase::reportWrite(
        search.replaceCustomRulesSearch(blockerProfileID,
                                        CustomRuleSearch::initWithCustomRules(rules)),
        SWSearchDatabase::kUpdateFailed);
}

} // namespace

SWDataWrapper::SWDataWrapper(const SyncSwitch& syncSwitch, SWDataDatabase& dataDatabase,
                             SWCloudDatabase& cloudDatabase, SWSearchDatabase& searchDatabase)
    : m_syncSwitch(syncSwitch)
    , m_dataDatabase(dataDatabase)
    , m_cloudDatabase(cloudDatabase)
    , m_searchDatabase(searchDatabase)
    , m_journalWriter(cloudDatabase)
{
}

void SWDataWrapper::addBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles)
{
    transactionTurn(
        m_dataDatabase, [&] { m_dataDatabase.addBlockerProfiles(profiles, false); },
        [&] {
            journal([&](SyncJournalWriter& writer) {
                writer.journalBlockerProfiles(profiles, SyncRecordOperation::save);
            });
        });
}

void SWDataWrapper::updateBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles)
{
    transactionTurn(
        m_dataDatabase, [&] { m_dataDatabase.updateBlockerProfiles(profiles, false); },
        [&] {
            journal([&](SyncJournalWriter& writer) {
                writer.journalBlockerProfiles(profiles, SyncRecordOperation::save);
            });
        });
}

void SWDataWrapper::removeBlockerProfilesDetails(const std::vector<std::string>& blockerProfileIDs)
{
    // The rules go by their profile in the transaction that removes it, so a
    // rule added meanwhile is not left without its profile; their identifiers
    // are read in the same turn, and only for the sync journal (asked inside
    // the turn, as the journal itself asks).
    std::vector<std::string> ruleIDs;
    const auto unfinished = m_searchDatabase.markUnfinished();
    transactionTurn(
        m_dataDatabase,
        [&] {
            const bool journalled = m_syncSwitch.checkCloudStatus();
            for (const auto& blockerProfileID : blockerProfileIDs) {
                if (journalled) {
                    auto ids = m_dataDatabase.getCustomRuleIDsInTurn(blockerProfileID);
                    ruleIDs.insert(ruleIDs.end(), std::make_move_iterator(ids.begin()),
                                   std::make_move_iterator(ids.end()));
                }
                m_dataDatabase.removeBlockerProfile(blockerProfileID);
            }
            m_dataDatabase.removeCustomRulesByBlockerProfileIDs(blockerProfileIDs);
        },
        [&] {
            m_searchDatabase.writeBehind([&search = m_searchDatabase, blockerProfileIDs] {
                search.removeCustomRulesSearchByBlockerProfileIDs(blockerProfileIDs);
            });
            journal([&](SyncJournalWriter& writer) {
                writer.journalBlockerProfileDeletions(blockerProfileIDs);
            });
            journal([&](SyncJournalWriter& writer) { writer.journalCustomRuleDeletions(ruleIDs); });
        });
}

void SWDataWrapper::addCustomRulesDetails(const std::vector<CustomRulePtr>& rules)
{
    auto rows = CustomRuleSearch::initWithCustomRules(rules);
    const auto unfinished = m_searchDatabase.markUnfinished();
    transactionTurn(
        m_dataDatabase, [&] { insertCustomRules(rules); },
        [&] { indexAddedCustomRules(rules, std::move(rows)); });
}

void SWDataWrapper::updateCustomRulesDetails(const std::vector<CustomRulePtr>& rules)
{
    const auto unfinished = m_searchDatabase.markUnfinished();
    transactionTurn(
        m_dataDatabase, [&] { m_dataDatabase.updateCustomRules(rules, false); },
        [&] { indexUpdatedCustomRules(rules); });
}

bool SWDataWrapper::changeCustomRulesDetails(
    const std::function<std::optional<CustomRuleChanges>()>& decide)
{
    const auto unfinished = m_searchDatabase.markUnfinished();
    return m_dataDatabase.queue().sync([&] {
        const auto changes = decide();
        if (!changes) {
            return false;
        }
        m_dataDatabase.beginTransaction();
        insertCustomRules(changes->added);
        m_dataDatabase.updateCustomRules(changes->updated, false);
        m_dataDatabase.commitTransaction();
        if (!changes->added.empty()) {
            indexHandedOverCustomRules(changes->added);
        }
        if (!changes->updated.empty()) {
            indexUpdatedCustomRules(changes->updated);
        }
        return true;
    });
}

void SWDataWrapper::insertCustomRules(const std::vector<CustomRulePtr>& rules)
{
    const std::vector<CustomRulePtr> newestFirst(rules.rbegin(), rules.rend());
    m_dataDatabase.addCustomRules(newestFirst, false);
}

void SWDataWrapper::indexAddedCustomRules(const std::vector<CustomRulePtr>& rules,
                                          std::vector<CustomRuleSearch> rows)
{
    if (rows.size() <= kSearchUpdateLimit) {
        followingSearchTurn(m_searchDatabase, [&] { m_searchDatabase.addCustomRulesSearch(rows); });
    } else {
        m_searchDatabase.writeBehind([&search = m_searchDatabase, rows = std::move(rows)] {
            search.addCustomRulesSearch(rows);
        });
    }
    journalSavedCustomRules(rules);
}

void SWDataWrapper::indexHandedOverCustomRules(const std::vector<CustomRulePtr>& rules)
{
    if (rules.size() <= kSearchUpdateLimit) {
        indexAddedCustomRules(rules, CustomRuleSearch::initWithCustomRules(rules));
        return;
    }
    m_searchDatabase.writeBehind([&search = m_searchDatabase, rules] {
        search.addCustomRulesSearch(CustomRuleSearch::initWithCustomRules(rules));
    });
    journalSavedCustomRules(rules);
}

void SWDataWrapper::journalSavedCustomRules(const std::vector<CustomRulePtr>& rules)
{
    journal([&](SyncJournalWriter& writer) {
        writer.journalCustomRules(rules, SyncRecordOperation::save);
    });
}

void SWDataWrapper::indexUpdatedCustomRules(const std::vector<CustomRulePtr>& rules)
{
    if (rules.size() <= kSearchUpdateLimit) {
        const auto rows = CustomRuleSearch::initWithCustomRules(rules);
        searchWriteTurn(m_searchDatabase, SWSearchDatabase::kUpdateFailed,
                        [&] { return m_searchDatabase.updateCustomRulesSearch(rows); });
    } else {
        // This turn holds the profile store: read in it, not through its queue.
        // The rules read are this turn's own, so their rows can be made behind it.
        std::string blockerProfileID = rules.front()->blockerProfileID().value_or("");
        m_searchDatabase.writeBehind(
            [&search = m_searchDatabase,
             stored = m_dataDatabase.getCustomRulesInTurn(blockerProfileID),
             blockerProfileID = std::move(blockerProfileID)] {
                replaceSearchRows(search, blockerProfileID, stored);
                platform::generalLog().debug("Finished updating search");
            });
    }
    journalSavedCustomRules(rules);
}

void SWDataWrapper::removeCustomRulesDetails(const std::vector<std::string>& ruleIDs)
{
    const auto unfinished = m_searchDatabase.markUnfinished();
    transactionTurn(
        m_dataDatabase, [&] { m_dataDatabase.removeCustomRules(ruleIDs); },
        [&] {
            searchWriteTurn(m_searchDatabase, SWSearchDatabase::kRemovalFailed, [&] {
                return m_searchDatabase.removeSpecificCustomRulesSearch(ruleIDs);
            });
            journal([&](SyncJournalWriter& writer) { writer.journalCustomRuleDeletions(ruleIDs); });
        });
}

void SWDataWrapper::addCurrentCustomRulesSearch(std::string_view blockerProfileID)
{
    replaceProfileSearch(blockerProfileID, m_dataDatabase.getCustomRules(blockerProfileID));
}

void SWDataWrapper::replaceProfileSearch(std::string_view blockerProfileID,
                                         const std::vector<CustomRulePtr>& rules)
{
    transactionTurn(m_searchDatabase,
                    [&] { replaceSearchRows(m_searchDatabase, blockerProfileID, rules); });
}

void SWDataWrapper::addRecordsDetails(
    const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
    const std::vector<CustomRuleRecordPtr>& customRuleRecords)
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.addBlockerProfileRecords(blockerProfileRecords);
        m_cloudDatabase.addCustomRuleRecords(customRuleRecords);
    });
}

void SWDataWrapper::removeRecordsDetails(double time)
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.removeBlockerProfileRecordsBefore(time);
        m_cloudDatabase.removeCustomRuleRecordsBefore(time);
    });
}

void SWDataWrapper::removeSpecificRecordDetails(double time,
                                                const std::vector<std::string>& blockerProfileIDs,
                                                const std::vector<std::string>& customRuleIDs)
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.removeBlockerProfileRecords(blockerProfileIDs, time);
        m_cloudDatabase.removeCustomRuleRecords(customRuleIDs, time);
    });
}

void SWDataWrapper::processSyncRecordDetails(
    const std::vector<RecordFieldPtr>& recordFields,
    const std::vector<std::string>& deletedBlockerProfileIDs,
    const std::vector<std::string>& deletedCustomRuleIDs)
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.addRecordFields(recordFields);
        m_cloudDatabase.removeRecordFields(deletedBlockerProfileIDs);
        m_cloudDatabase.removeRecordFields(deletedCustomRuleIDs);
    });
}

void SWDataWrapper::removeAllDetails()
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.removeAllBlockerProfileRecords();
        m_cloudDatabase.removeAllCustomRuleRecords();
        m_cloudDatabase.removeAllRecordFields();
    });
}

void SWDataWrapper::updateRecordProcessingDetails(
    const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
    const std::vector<CustomRuleRecordPtr>& customRuleRecords)
{
    m_cloudDatabase.queue().sync([&] {
        for (const auto& record : blockerProfileRecords) {
            record->processing = 1;
        }
        for (const auto& record : customRuleRecords) {
            record->processing = 1;
        }
        m_cloudDatabase.beginTransaction();
        m_cloudDatabase.updateBlockerProfileRecords(blockerProfileRecords, false);
        m_cloudDatabase.updateCustomRuleRecords(customRuleRecords, false);
        m_cloudDatabase.commitTransaction();
    });
}

template <typename Journaling> void SWDataWrapper::journal(const Journaling& journaling)
{
    if (m_syncSwitch.checkCloudStatus()) {
        journaling(m_journalWriter);
        postSyncPending();
    }
}

void SWDataWrapper::postSyncPending()
{
    platform::defaultCenter().post(std::string(kSyncPending), this);
}

} // namespace qm
