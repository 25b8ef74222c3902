#include "storage/SWDataWrapper.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "storage/StoreStatements.h"

#include <iterator>

namespace qm {
namespace {

// A turn on a store: one block on its queue running `writes` in one
// transaction (rolled back when they fail), then, once it committed,
// `afterCommit` while the queue is still held. A failed write or commit ends
// the turn with its error and nothing after it runs; otherwise the turn ends
// with afterCommit's result.
template <typename Writes, typename AfterCommit>
StoreResult transactionTurn(SWDatabase& database, const Writes& writes,
                            const AfterCommit& afterCommit)
{
    return database.queue().sync([&] {
        auto committed = runTransaction(database, writes);
        if (!committed) {
            return committed;
        }
        return afterCommit();
    });
}

template <typename Writes> StoreResult transactionTurn(SWDatabase& database, const Writes& writes)
{
    return transactionTurn(database, writes, [] { return StoreResult(); });
}

// A turn on the search store whose rows follow a commit of the profile
// store: its caller took the store's unfinished mark before that commit.
template <typename Writes>
StoreResult followingSearchTurn(SWSearchDatabase& database, const Writes& writes)
{
    return database.queue().sync([&] { return database.runFollowingTransaction(writes); });
}

// Both results were asked for (the second ran whatever became of the first):
// the first failure.
StoreResult firstFailure(StoreResult first, StoreResult second)
{
    return first ? second : first;
}

// A following search turn of one write; a failure is logged with what it
// left undone.
template <typename Write>
StoreResult searchWriteTurn(SWSearchDatabase& database, std::string_view failure,
                            const Write& write)
{
    auto written = followingSearchTurn(database, write);
    SWSearchDatabase::reportWrite(written, failure);
    return written;
}

// Inside a turn on the search store: the profile's rows become those of the
// rules; a failure is logged.
StoreResult replaceSearchRows(SWSearchDatabase& search, std::string_view blockerProfileID,
                              const std::vector<CustomRulePtr>& rules)
{
    auto replaced = search.replaceCustomRulesSearch(blockerProfileID,
                                                    CustomRuleSearch::initWithCustomRules(rules));
    SWSearchDatabase::reportWrite(replaced, SWSearchDatabase::kUpdateFailed);
    return replaced;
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

StoreResult SWDataWrapper::addBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles)
{
    return transactionTurn(
        m_dataDatabase, [&] { return m_dataDatabase.addBlockerProfiles(profiles, false); },
        [&] {
            return journal([&](SyncJournalWriter& writer) {
                return writer.journalBlockerProfiles(profiles, SyncRecordOperation::save);
            });
        });
}

StoreResult
SWDataWrapper::updateBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles)
{
    return transactionTurn(
        m_dataDatabase, [&] { return m_dataDatabase.updateBlockerProfiles(profiles, false); },
        [&] {
            return journal([&](SyncJournalWriter& writer) {
                return writer.journalBlockerProfiles(profiles, SyncRecordOperation::save);
            });
        });
}

StoreResult
SWDataWrapper::removeBlockerProfilesDetails(const std::vector<std::string>& blockerProfileIDs)
{
    // The rules go by their profile in the transaction that removes it, so a
    // rule added meanwhile is not left without its profile; their identifiers
    // are read in the same turn, and only for the sync journal (asked inside
    // the turn, as the journal itself asks).
    std::vector<std::string> ruleIDs;
    const auto unfinished = m_searchDatabase.markUnfinished();
    return transactionTurn(
        m_dataDatabase,
        [&] {
            const bool journalled = m_syncSwitch.checkCloudStatus();
            for (const auto& blockerProfileID : blockerProfileIDs) {
                if (journalled) {
                    // Rules whose deletion cannot be journalled are not deleted.
                    auto ids = m_dataDatabase.getCustomRuleIDsInTurn(blockerProfileID);
                    if (!ids) {
                        return StoreResult::readFailed();
                    }
                    ruleIDs.insert(ruleIDs.end(), std::make_move_iterator(ids->begin()),
                                   std::make_move_iterator(ids->end()));
                }
                if (auto removed = m_dataDatabase.removeBlockerProfile(blockerProfileID);
                    !removed) {
                    return removed;
                }
            }
            return m_dataDatabase.removeCustomRulesByBlockerProfileIDs(blockerProfileIDs);
        },
        [&] {
            m_searchDatabase.writeBehind([&search = m_searchDatabase, blockerProfileIDs] {
                return search.removeCustomRulesSearchByBlockerProfileIDs(blockerProfileIDs);
            });
            return firstFailure(journal([&](SyncJournalWriter& writer) {
                                    return writer.journalBlockerProfileDeletions(blockerProfileIDs);
                                }),
                                journal([&](SyncJournalWriter& writer) {
                                    return writer.journalCustomRuleDeletions(ruleIDs);
                                }));
        });
}

StoreResult SWDataWrapper::addCustomRulesDetails(const std::vector<CustomRulePtr>& rules)
{
    auto rows = searchRowsInInsertOrder(rules);
    const auto unfinished = m_searchDatabase.markUnfinished();
    return transactionTurn(
        m_dataDatabase, [&] { return insertCustomRules(rules); },
        [&] { return indexAddedCustomRules(rules, std::move(rows)); });
}

StoreResult SWDataWrapper::updateCustomRulesDetails(const std::vector<CustomRulePtr>& rules)
{
    const auto unfinished = m_searchDatabase.markUnfinished();
    return transactionTurn(
        m_dataDatabase, [&] { return m_dataDatabase.updateCustomRules(rules, false); },
        [&] { return indexUpdatedCustomRules(rules); });
}

StoreResult SWDataWrapper::changeCustomRulesDetails(
    const std::function<std::optional<CustomRuleChanges>()>& decide)
{
    const auto unfinished = m_searchDatabase.markUnfinished();
    return m_dataDatabase.queue().sync([&] {
        const auto changes = decide();
        if (!changes) {
            return StoreResult();
        }
        auto committed = runTransaction(m_dataDatabase, [&] {
            return allOf([&] { return insertCustomRules(changes->added); },
                         [&] { return m_dataDatabase.updateCustomRules(changes->updated, false); });
        });
        if (!committed) {
            return committed;
        }
        StoreResult indexed;
        if (!changes->added.empty()) {
            indexed = indexHandedOverCustomRules(changes->added);
        }
        if (!changes->updated.empty()) {
            indexed = firstFailure(indexed, indexUpdatedCustomRules(changes->updated));
        }
        return indexed;
    });
}

std::vector<CustomRulePtr> SWDataWrapper::inInsertOrder(const std::vector<CustomRulePtr>& rules)
{
    return {rules.rbegin(), rules.rend()};
}

StoreResult SWDataWrapper::insertCustomRules(const std::vector<CustomRulePtr>& rules)
{
    return m_dataDatabase.addCustomRules(inInsertOrder(rules), false);
}

std::vector<CustomRuleSearch>
SWDataWrapper::searchRowsInInsertOrder(const std::vector<CustomRulePtr>& rules)
{
    return CustomRuleSearch::initWithCustomRules(inInsertOrder(rules));
}

StoreResult SWDataWrapper::indexAddedCustomRules(const std::vector<CustomRulePtr>& rules,
                                                 std::vector<CustomRuleSearch> rows)
{
    StoreResult indexed;
    if (rows.size() <= kSearchUpdateLimit) {
        indexed = followingSearchTurn(m_searchDatabase,
                                      [&] { return m_searchDatabase.addCustomRulesSearch(rows); });
    } else {
        m_searchDatabase.writeBehind([&search = m_searchDatabase, rows = std::move(rows)] {
            return search.addCustomRulesSearch(rows);
        });
    }
    return firstFailure(indexed, journalSavedCustomRules(rules));
}

StoreResult SWDataWrapper::indexHandedOverCustomRules(const std::vector<CustomRulePtr>& rules)
{
    if (rules.size() <= kSearchUpdateLimit) {
        return indexAddedCustomRules(rules, searchRowsInInsertOrder(rules));
    }
    m_searchDatabase.writeBehind([&search = m_searchDatabase, rules] {
        return search.addCustomRulesSearch(searchRowsInInsertOrder(rules));
    });
    return journalSavedCustomRules(rules);
}

StoreResult SWDataWrapper::journalSavedCustomRules(const std::vector<CustomRulePtr>& rules)
{
    return journal([&](SyncJournalWriter& writer) {
        return writer.journalCustomRules(rules, SyncRecordOperation::save);
    });
}

StoreResult SWDataWrapper::indexUpdatedCustomRules(const std::vector<CustomRulePtr>& rules)
{
    StoreResult indexed;
    if (rules.size() <= kSearchUpdateLimit) {
        const auto rows = CustomRuleSearch::initWithCustomRules(rules);
        indexed = searchWriteTurn(m_searchDatabase, SWSearchDatabase::kUpdateFailed,
                                  [&] { return m_searchDatabase.updateCustomRulesSearch(rows); });
    } else {
        // This turn holds the profile store: read in it, not through its queue.
        // The rules read are this turn's own, so their rows can be made behind it.
        std::string blockerProfileID = rules.front()->blockerProfileID().value_or("");
        auto stored = m_dataDatabase.getCustomRulesInTurn(blockerProfileID);
        if (!stored) {
            // Unread rules leave the rows as they are, marked unfinished so
            // that the next start fills them.
            indexed = searchWriteTurn(m_searchDatabase, SWSearchDatabase::kUpdateFailed,
                                      [] { return StoreResult::readFailed(); });
        } else {
            m_searchDatabase.writeBehind([&search = m_searchDatabase, stored = std::move(*stored),
                                          blockerProfileID = std::move(blockerProfileID)] {
                auto replaced = replaceSearchRows(search, blockerProfileID, stored);
                platform::generalLog().debug("Finished updating search");
                return replaced;
            });
        }
    }
    return firstFailure(indexed, journalSavedCustomRules(rules));
}

StoreResult SWDataWrapper::removeCustomRulesDetails(const std::vector<std::string>& ruleIDs)
{
    const auto unfinished = m_searchDatabase.markUnfinished();
    return transactionTurn(
        m_dataDatabase, [&] { return m_dataDatabase.removeCustomRules(ruleIDs); },
        [&] {
            return firstFailure(
                searchWriteTurn(
                    m_searchDatabase, SWSearchDatabase::kRemovalFailed,
                    [&] { return m_searchDatabase.removeSpecificCustomRulesSearch(ruleIDs); }),
                journal([&](SyncJournalWriter& writer) {
                    return writer.journalCustomRuleDeletions(ruleIDs);
                }));
        });
}

StoreResult SWDataWrapper::addCurrentCustomRulesSearch(std::string_view blockerProfileID)
{
    const auto rules = m_dataDatabase.getCustomRules(blockerProfileID);
    if (!rules) {
        return StoreResult::readFailed();
    }
    return replaceProfileSearch(blockerProfileID, *rules);
}

StoreResult SWDataWrapper::replaceProfileSearch(std::string_view blockerProfileID,
                                                const std::vector<CustomRulePtr>& rules)
{
    return transactionTurn(m_searchDatabase, [&] {
        return replaceSearchRows(m_searchDatabase, blockerProfileID, rules);
    });
}

StoreResult
SWDataWrapper::addRecordsDetails(const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
                                 const std::vector<CustomRuleRecordPtr>& customRuleRecords)
{
    return transactionTurn(m_cloudDatabase, [&] {
        return allOf(
            [&] { return m_cloudDatabase.addBlockerProfileRecords(blockerProfileRecords); },
            [&] { return m_cloudDatabase.addCustomRuleRecords(customRuleRecords); });
    });
}

StoreResult SWDataWrapper::removeRecordsDetails(double time)
{
    return transactionTurn(m_cloudDatabase, [&] {
        return allOf([&] { return m_cloudDatabase.removeBlockerProfileRecordsBefore(time); },
                     [&] { return m_cloudDatabase.removeCustomRuleRecordsBefore(time); });
    });
}

StoreResult
SWDataWrapper::removeSpecificRecordDetails(double time,
                                           const std::vector<std::string>& blockerProfileIDs,
                                           const std::vector<std::string>& customRuleIDs)
{
    return transactionTurn(m_cloudDatabase, [&] {
        return allOf(
            [&] { return m_cloudDatabase.removeBlockerProfileRecords(blockerProfileIDs, time); },
            [&] { return m_cloudDatabase.removeCustomRuleRecords(customRuleIDs, time); });
    });
}

StoreResult
SWDataWrapper::processSyncRecordDetails(const std::vector<RecordFieldPtr>& recordFields,
                                        const std::vector<std::string>& deletedBlockerProfileIDs,
                                        const std::vector<std::string>& deletedCustomRuleIDs)
{
    return transactionTurn(m_cloudDatabase, [&] {
        return allOf([&] { return m_cloudDatabase.addRecordFields(recordFields); },
                     [&] { return m_cloudDatabase.removeRecordFields(deletedBlockerProfileIDs); },
                     [&] { return m_cloudDatabase.removeRecordFields(deletedCustomRuleIDs); });
    });
}

StoreResult SWDataWrapper::removeAllDetails()
{
    return transactionTurn(m_cloudDatabase, [&] {
        return allOf([&] { return m_cloudDatabase.removeAllBlockerProfileRecords(); },
                     [&] { return m_cloudDatabase.removeAllCustomRuleRecords(); },
                     [&] { return m_cloudDatabase.removeAllRecordFields(); });
    });
}

StoreResult SWDataWrapper::updateRecordProcessingDetails(
    const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
    const std::vector<CustomRuleRecordPtr>& customRuleRecords)
{
    return m_cloudDatabase.queue().sync([&] {
        for (const auto& record : blockerProfileRecords) {
            record->processing = 1;
        }
        for (const auto& record : customRuleRecords) {
            record->processing = 1;
        }
        return runTransaction(m_cloudDatabase, [&] {
            return allOf(
                [&] {
                    return m_cloudDatabase.updateBlockerProfileRecords(blockerProfileRecords,
                                                                       false);
                },
                [&] { return m_cloudDatabase.updateCustomRuleRecords(customRuleRecords, false); });
        });
    });
}

template <typename Journaling> StoreResult SWDataWrapper::journal(const Journaling& journaling)
{
    if (!m_syncSwitch.checkCloudStatus()) {
        return {};
    }
    auto journaled = journaling(m_journalWriter);
    if (journaled) {
        postSyncPending();
    }
    return journaled;
}

void SWDataWrapper::postSyncPending()
{
    platform::defaultCenter().post(std::string(kSyncPending), this);
}

} // namespace qm
