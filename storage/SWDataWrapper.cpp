/*
 * Carries out each edit of profiles and custom rules as one turn on the profile store. The edit's
 * writes, and while sync is on the marks of the items it names, commit in one transaction. Then,
 * in the same turn, search rows are written (at once in a following search turn, or behind the
 * turn) and journal records go through the SyncJournalWriter. The marks are removed only when all
 * of that succeeded. Edits that touch search rows take the search store's unfinished mark before
 * their turn starts. The journal-maintenance calls each wrap their cloud-store writes in one
 * transaction turn of their own.
 */
#include "storage/SWDataWrapper.h"

#include "model/SWGlobals.h"
#include "platform/NotificationCenter.h"
#include "storage/StoreStatements.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace qm {
namespace {

// A turn on a store: one block on its queue running `writes` in one
// transaction (rolled back when they fail).
template <typename Writes> StoreResult transactionTurn(SWDatabase& database, const Writes& writes)
{
    // The block runs synchronously on the store's queue, so the references captured by `[&]` stay
    // valid, and the transaction's result becomes the turn's result.
    return database.queue().sync([&] { return runTransaction(database, writes); });
}

// A turn on the search store whose rows follow a commit of the profile
// store: its caller took the store's unfinished mark before that commit.
template <typename Writes>
StoreResult followingSearchTurn(SWSearchDatabase& database, const Writes& writes)
{
    // The transaction is a following one because these rows belong to a profile commit already
    // made; if it fails, the unfinished mark taken by the caller leaves the rows for the next
    // start.
    return database.queue().sync([&] { return database.runFollowingTransaction(writes); });
}

// Both results were asked for (the second ran whatever became of the first):
// the first failure.
StoreResult firstFailure(StoreResult first, StoreResult second)
{
    // A default StoreResult tests true and serves as success. Example: if the first fails and the
    // second succeeds, the first is returned; if the first succeeds and the second fails, the
    // second is returned; if both fail, the first is returned.
    return first ? second : first;
}

// A following search turn of one write; a failure is logged with what it
// left undone.
template <typename Write>
StoreResult searchWriteTurn(SWSearchDatabase& database, std::string_view failure,
                            const Write& write)
{
    // The result is returned as well as logged, so the caller can still combine it with the
    // journal's result.
    auto written = followingSearchTurn(database, write);
    SWSearchDatabase::reportWrite(written, failure);
    return written;
}

// Inside a turn on the search store: the profile's rows become those of the
// rules; a failure is logged.
StoreResult replaceSearchRows(SWSearchDatabase& search, std::string_view blockerProfileID,
                              const std::vector<CustomRulePtr>& rules)
{
    // The rows are made from the rules in the list's order and replace every row the profile had.
    auto replaced = search.replaceCustomRulesSearch(blockerProfileID,
                                                    CustomRuleSearch::initWithCustomRules(rules));
    SWSearchDatabase::reportWrite(replaced, SWSearchDatabase::kUpdateFailed);
    return replaced;
}

// The profiles of the rules, each once, in the order of their first rule.
std::vector<std::string> profilesOf(const std::vector<CustomRulePtr>& rules)
{
    std::vector<std::string> profiles;
    for (const auto& rule : rules) {
        // A rule without a profile ID is grouped under the empty string. Example: rules of
        // profiles A, B, A give [A, B]; the linear search keeps first-seen order.
        auto blockerProfileID = rule->blockerProfileID().value_or("");
        if (std::find(profiles.begin(), profiles.end(), blockerProfileID) == profiles.end()) {
            profiles.push_back(std::move(blockerProfileID));
        }
    }
    return profiles;
}

// Each profile's stored rules, read by a caller that holds the store's turn;
// nothing when one cannot be read.
std::optional<std::vector<std::pair<std::string, std::vector<CustomRulePtr>>>>
storedRulesOfProfiles(SWDataDatabase& dataDatabase, std::vector<std::string> blockerProfileIDs)
{
    std::vector<std::pair<std::string, std::vector<CustomRulePtr>>> stored;
    stored.reserve(blockerProfileIDs.size());
    for (auto& blockerProfileID : blockerProfileIDs) {
        // This reads directly rather than through the queue, because the caller already holds the
        // profile store's queue.
        auto rules = dataDatabase.getCustomRulesInTurn(blockerProfileID);
        if (!rules) {
            // One failed read discards the profiles already read, so the caller never gets a
            // partial set.
            return std::nullopt;
        }
        // `blockerProfileIDs` is taken by value so that each ID can be moved into its pair.
        stored.emplace_back(std::move(blockerProfileID), std::move(*rules));
    }
    return stored;
}

// Appends one identifier per item, in item order. An item with no identifier adds an empty string,
// so the count still matches the items.
template <typename Items, typename Identifier>
void appendIdentifiers(std::vector<std::string>& identifiers, const Items& items,
                       const Identifier& identifier)
{
    identifiers.reserve(identifiers.size() + items.size());
    for (const auto& item : items) {
        identifiers.push_back(identifier(*item).value_or(""));
    }
}

} // namespace

// While sync is off this does nothing, so `items` stays empty and no marks are written.
void SWDataWrapper::EditJournal::addProfiles(const std::vector<BlockerProfilePtr>& profiles)
{
    if (on) {
        appendIdentifiers(items.blockerProfileIDs, profiles,
                          [](const BlockerProfile& profile) { return profile.blockerProfileID(); });
    }
}

// Same as addProfiles, but for rules: only while sync is on.
void SWDataWrapper::EditJournal::addRules(const std::vector<CustomRulePtr>& rules)
{
    if (on) {
        appendIdentifiers(items.ruleIDs, rules,
                          [](const CustomRule& rule) { return rule.ruleID(); });
    }
}

// Only references to the switch and the stores are kept. The journal writer is built on the cloud
// store, where the maintenance calls below also write.
SWDataWrapper::SWDataWrapper(const SyncSwitch& syncSwitch, SWDataDatabase& dataDatabase,
                             SWCloudDatabase& cloudDatabase, SWSearchDatabase& searchDatabase)
    : m_syncSwitch(syncSwitch)
    , m_dataDatabase(dataDatabase)
    , m_cloudDatabase(cloudDatabase)
    , m_searchDatabase(searchDatabase)
    , m_journalWriter(cloudDatabase)
{
}

template <typename Writes, typename AfterCommit>
StoreResult SWDataWrapper::editTurn(const Writes& writes, const AfterCommit& afterCommit)
{
    // Holds the profile store's queue for all of editInTurn, including afterCommit, so no other
    // turn runs between the commit and the journalling.
    return m_dataDatabase.queue().sync([&] { return editInTurn(writes, afterCommit); });
}

template <typename Writes, typename AfterCommit>
StoreResult SWDataWrapper::editInTurn(const Writes& writes, const AfterCommit& afterCommit)
{
    // The sync state is read once and kept in `edit.on`, so the marks, the journal and the
    // unmarking agree even if the switch changes during the turn.
    EditJournal edit{m_syncSwitch.checkCloudStatus()};
    auto committed = runTransaction(m_dataDatabase, [&] {
        return allOf([&] { return writes(edit); },
                     [&] {
                         // The marks share the writes' transaction, so while sync is on a
                         // committed change always has its marks.
                         return edit.on ? m_dataDatabase.addUnjournalledChanges(edit.items)
                                        : StoreResult();
                     });
    });
    // A failed transaction returns before afterCommit, so no search rows or journal records are
    // made for a change that is not stored.
    if (!committed) {
        return committed;
    }
    auto followed = afterCommit(edit);
    // If anything after the commit failed, search or journal, the marks stay and the items are
    // journalled again at the next start.
    if (followed && edit.on) {
        unmarkJournalled(edit.items);
    }
    return followed;
}

void SWDataWrapper::unmarkJournalled(const SWDataDatabase::UnjournalledChanges& items)
{
    // Marks left are journalled again at the next start, which changes nothing.
    const auto unmarked = runTransaction(
        m_dataDatabase, [&] { return m_dataDatabase.removeUnjournalledChanges(items); });
    if (!unmarked) {
        SWGlobals::log().error("Journalled changes could not be unmarked: " + unmarked.message());
    }
}

StoreResult SWDataWrapper::addBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles)
{
    return editTurn(
        [&](EditJournal& edit) {
            edit.addProfiles(profiles);
            return m_dataDatabase.addBlockerProfiles(profiles, false);
        },
        [&](const EditJournal& edit) {
            return journal(edit, [&](SyncJournalWriter& writer) {
                // The records carry the dates the store stamped on these same objects during the
                // write.
                return writer.journalBlockerProfiles(profiles, SyncRecordOperation::save);
            });
        });
}

StoreResult
SWDataWrapper::updateBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles)
{
    return editTurn(
        [&](EditJournal& edit) {
            edit.addProfiles(profiles);
            return m_dataDatabase.updateBlockerProfiles(profiles, false);
        },
        [&](const EditJournal& edit) {
            return journal(edit, [&](SyncJournalWriter& writer) {
                return writer.journalBlockerProfiles(profiles, SyncRecordOperation::save);
            });
        });
}

StoreResult
SWDataWrapper::removeBlockerProfilesDetails(const std::vector<std::string>& blockerProfileIDs)
{
    // The rules go by their profile in the transaction that removes it, so a
    // rule added meanwhile is not left without its profile; their identifiers
    // are read in the same turn, and only for the sync journal.
    const auto unfinished = m_searchDatabase.markUnfinished();
    // The unfinished mark is taken before the turn, so it is already set when the removal commits.
    return editTurn(
        [&](EditJournal& edit) {
            for (const auto& blockerProfileID : blockerProfileIDs) {
                if (edit.on) {
                    // Rules whose deletion cannot be journalled are not deleted.
                    auto ids = m_dataDatabase.getCustomRuleIDsInTurn(blockerProfileID);
                    if (!ids) {
                        // A failed read fails the transaction and rolls back the profiles already
                        // removed in this loop.
                        return StoreResult::readFailed();
                    }
                    edit.items.ruleIDs.insert(edit.items.ruleIDs.end(),
                                              std::make_move_iterator(ids->begin()),
                                              std::make_move_iterator(ids->end()));
                    edit.items.blockerProfileIDs.push_back(blockerProfileID);
                }
                if (auto removed = m_dataDatabase.removeBlockerProfile(blockerProfileID);
                    !removed) {
                    return removed;
                }
            }
            // The rules of every listed profile go in one delete, after all the profiles are
            // removed.
            return m_dataDatabase.removeCustomRulesByBlockerProfileIDs(blockerProfileIDs);
        },
        [&](const EditJournal& edit) {
            // The ID list is copied into the block, which may run after this call returns; a
            // failure of that removal reaches only the log.
            m_searchDatabase.writeBehind([&search = m_searchDatabase, blockerProfileIDs] {
                return search.removeCustomRulesSearchByBlockerProfileIDs(blockerProfileIDs);
            });
            // firstFailure takes both results, so both journal calls run whatever the first one
            // returned.
            return firstFailure(journal(edit,
                                        [&](SyncJournalWriter& writer) {
                                            return writer.journalBlockerProfileDeletions(
                                                edit.items.blockerProfileIDs);
                                        }),
                                journal(edit, [&](SyncJournalWriter& writer) {
                                    return writer.journalCustomRuleDeletions(edit.items.ruleIDs);
                                }));
        });
}

StoreResult
SWDataWrapper::addBlockerProfileWithCustomRulesDetails(const BlockerProfilePtr& profile,
                                                       const std::vector<CustomRulePtr>& rules)
{
    // The rows are made before the turn, from the rules in reverse, so they follow the store's
    // insert order; they are later moved into indexAddedCustomRules.
    auto rows = searchRowsInInsertOrder(rules);
    // Taken before editTurn, so the mark is set before the profile store commits.
    const auto unfinished = m_searchDatabase.markUnfinished();
    return editTurn(
        [&](EditJournal& edit) {
            edit.addProfiles({profile});
            edit.addRules(rules);
            // The profile and its rules share the transaction: if either fails, both are rolled
            // back.
            return allOf([&] { return m_dataDatabase.addBlockerProfiles({profile}, false); },
                         [&] { return insertCustomRules(rules); });
        },
        [&](const EditJournal& edit) {
            return eachOf(
                [&] {
                    return journal(edit, [&](SyncJournalWriter& writer) {
                        return writer.journalBlockerProfiles({profile}, SyncRecordOperation::save);
                    });
                },
                [&] { return indexAddedCustomRules(edit, rules, std::move(rows)); });
        });
}

StoreResult SWDataWrapper::addCustomRulesDetails(const std::vector<CustomRulePtr>& rules)
{
    // As above: rows are made outside the turn, and the mark is taken before the commit.
    auto rows = searchRowsInInsertOrder(rules);
    const auto unfinished = m_searchDatabase.markUnfinished();
    return editTurn(
        [&](EditJournal& edit) {
            edit.addRules(rules);
            return insertCustomRules(rules);
        },
        [&](const EditJournal& edit) {
            return indexAddedCustomRules(edit, rules, std::move(rows));
        });
}

StoreResult SWDataWrapper::updateCustomRulesDetails(const std::vector<CustomRulePtr>& rules)
{
    const auto unfinished = m_searchDatabase.markUnfinished();
    return editTurn(
        [&](EditJournal& edit) {
            edit.addRules(rules);
            return m_dataDatabase.updateCustomRules(rules, false);
        },
        [&](const EditJournal& edit) { return indexUpdatedCustomRules(edit, rules); });
}

StoreResult SWDataWrapper::changeCustomRulesDetails(
    const std::function<std::optional<CustomRuleChanges>()>& decide)
{
    const auto unfinished = m_searchDatabase.markUnfinished();
    // The queue is taken here, not through editTurn, so decide() runs in the same turn as the
    // writes and nothing can write between its reads and them.
    return m_dataDatabase.queue().sync([&] {
        const auto changes = decide();
        // When decide() returns no changes, this succeeds without a transaction, marks, search
        // rows or journal records.
        if (!changes) {
            return StoreResult();
        }
        return editInTurn(
            [&](EditJournal& edit) {
                edit.addRules(changes->added);
                edit.addRules(changes->updated);
                return allOf(
                    [&] { return insertCustomRules(changes->added); },
                    [&] { return m_dataDatabase.updateCustomRules(changes->updated, false); });
            },
            [&](const EditJournal& edit) {
                StoreResult indexed;
                // An empty list is skipped, so it makes no search turn and no journal call.
                // Example: with only updated rules, `indexed` comes from the update path alone.
                if (!changes->added.empty()) {
                    // Added rules take the handed-over path, which may make a large batch's rows
                    // behind the turn from these rule objects.
                    indexed = indexHandedOverCustomRules(edit, changes->added);
                }
                if (!changes->updated.empty()) {
                    indexed =
                        firstFailure(indexed, indexUpdatedCustomRules(edit, changes->updated));
                }
                return indexed;
            });
    });
}

std::vector<CustomRulePtr> SWDataWrapper::inInsertOrder(const std::vector<CustomRulePtr>& rules)
{
    // Copies the pointers in reverse: [a, b, c] becomes [c, b, a], so a is inserted last.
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

StoreResult SWDataWrapper::indexAddedCustomRules(const EditJournal& edit,
                                                 const std::vector<CustomRulePtr>& rules,
                                                 std::vector<CustomRuleSearch> rows)
{
    StoreResult indexed;
    // Example: 3000 rows are written now in a following search turn. 3001 rows go behind the turn,
    // where a failure reaches only the log, and the call returns the journal's result.
    if (rows.size() <= kSearchUpdateLimit) {
        indexed = followingSearchTurn(m_searchDatabase,
                                      [&] { return m_searchDatabase.addCustomRulesSearch(rows); });
    } else {
        // The rows are moved into the block, so the caller's vector is emptied here.
        m_searchDatabase.writeBehind([&search = m_searchDatabase, rows = std::move(rows)] {
            return search.addCustomRulesSearch(rows);
        });
    }
    // The rules are journalled whichever path their rows took.
    return firstFailure(indexed, journalSavedCustomRules(edit, rules));
}

StoreResult SWDataWrapper::indexHandedOverCustomRules(const EditJournal& edit,
                                                      const std::vector<CustomRulePtr>& rules)
{
    // A small batch takes the same path as addCustomRulesDetails, with rows made now.
    if (rules.size() <= kSearchUpdateLimit) {
        return indexAddedCustomRules(edit, rules, searchRowsInInsertOrder(rules));
    }
    // The rule pointers are copied into the block and the rows are made from them there. A rule
    // changed by the caller after this call would change those rows.
    m_searchDatabase.writeBehind([&search = m_searchDatabase, rules] {
        return search.addCustomRulesSearch(searchRowsInInsertOrder(rules));
    });
    return journalSavedCustomRules(edit, rules);
}

StoreResult SWDataWrapper::journalSavedCustomRules(const EditJournal& edit,
                                                   const std::vector<CustomRulePtr>& rules)
{
    return journal(edit, [&](SyncJournalWriter& writer) {
        return writer.journalCustomRules(rules, SyncRecordOperation::save);
    });
}

StoreResult SWDataWrapper::indexUpdatedCustomRules(const EditJournal& edit,
                                                   const std::vector<CustomRulePtr>& rules)
{
    StoreResult indexed;
    if (rules.size() <= kSearchUpdateLimit) {
        // Up to the limit, each rule's row is updated in place, in one following search turn.
        const auto rows = CustomRuleSearch::initWithCustomRules(rules);
        indexed = searchWriteTurn(m_searchDatabase, SWSearchDatabase::kUpdateFailed,
                                  [&] { return m_searchDatabase.updateCustomRulesSearch(rows); });
    } else {
        // This turn holds the profile store: read in it, not through its queue.
        // The rules read are this turn's own, so their rows can be made behind it.
        auto stored = storedRulesOfProfiles(m_dataDatabase, profilesOf(rules));
        // The existing rows are left as they are, and the failure is written through the following
        // turn so that the mark stays.
        if (!stored) {
            // Unread rules leave the rows as they are, marked unfinished so
            // that the next start fills them.
            indexed = searchWriteTurn(m_searchDatabase, SWSearchDatabase::kUpdateFailed,
                                      [] { return StoreResult::readFailed(); });
        } else {
            // The stored rules are moved into the block. Each profile's rows are replaced in turn;
            // later profiles are rebuilt even after a failure, and the first failure is kept.
            m_searchDatabase.writeBehind([&search = m_searchDatabase, stored = std::move(*stored)] {
                StoreResult replaced;
                for (const auto& [blockerProfileID, profileRules] : stored) {
                    replaced = firstFailure(
                        replaced, replaceSearchRows(search, blockerProfileID, profileRules));
                }
                SWGlobals::log().debug("Finished updating search");
                return replaced;
            });
        }
    }
    // The journal records come from the rules as passed in, not as read back from the store.
    return firstFailure(indexed, journalSavedCustomRules(edit, rules));
}

StoreResult SWDataWrapper::removeCustomRulesDetails(const std::vector<std::string>& ruleIDs)
{
    const auto unfinished = m_searchDatabase.markUnfinished();
    return editTurn(
        [&](EditJournal& edit) {
            if (edit.on) {
                // The IDs are copied into the marks only while sync is on.
                edit.items.ruleIDs = ruleIDs;
            }
            return m_dataDatabase.removeCustomRules(ruleIDs);
        },
        [&](const EditJournal& edit) {
            // Search rows are removed at once, in a following turn, whatever the count. Both the
            // removal and the journal call run.
            return firstFailure(
                searchWriteTurn(
                    m_searchDatabase, SWSearchDatabase::kRemovalFailed,
                    [&] { return m_searchDatabase.removeSpecificCustomRulesSearch(ruleIDs); }),
                journal(edit, [&](SyncJournalWriter& writer) {
                    return writer.journalCustomRuleDeletions(ruleIDs);
                }));
        });
}

StoreResult SWDataWrapper::journalUnjournalledChanges()
{
    // Only reads and clears the existing marks; unlike journalWholeStore, it adds none first.
    return m_dataDatabase.queue().sync([&] { return journalMarkedInTurn(); });
}

StoreResult SWDataWrapper::journalWholeStore()
{
    return m_dataDatabase.queue().sync([&] {
        // Marking every stored item commits in its own transaction before the journalling, so the
        // marks survive a journal failure.
        return allOf(
            [&] {
                return runTransaction(m_dataDatabase,
                                      [&] { return m_dataDatabase.addAllUnjournalledChanges(); });
            },
            [&] { return journalMarkedInTurn(); });
    });
}

StoreResult SWDataWrapper::journalMarkedInTurn()
{
    const auto marked = m_dataDatabase.getUnjournalledChangesInTurn();
    // If the marks cannot be read, nothing is journalled or unmarked.
    if (!marked) {
        return StoreResult::readFailed();
    }
    // With no marks, this succeeds without touching the journal or posting.
    if (marked->empty()) {
        return StoreResult();
    }
    // While sync is off its turn-on journals the whole store.
    if (m_syncSwitch.checkCloudStatus()) {
        // A journal failure returns before the unmark, so the marks stay.
        if (auto journalled = journalCurrentItems(*marked); !journalled) {
            return journalled;
        }
        postSyncPending();
    }
    // Also reached while sync is off, so the marks are then dropped without journalling.
    return runTransaction(m_dataDatabase,
                          [&] { return m_dataDatabase.removeUnjournalledChanges(*marked); });
}

StoreResult SWDataWrapper::journalCurrentItems(const SWDataDatabase::UnjournalledChanges& items)
{
    // Both reads run before either result is checked; one failure fails the whole call.
    const auto profiles = m_dataDatabase.getBlockerProfilesWithIDsInTurn(items.blockerProfileIDs);
    const auto rules = m_dataDatabase.getCustomRulesWithIDsInTurn(items.ruleIDs);
    if (!profiles || !rules) {
        return StoreResult::readFailed();
    }
    // An item no longer stored was deleted.
    const auto missing = [](const std::vector<std::string>& identifiers, const auto& found,
                            const auto& identifier) {
        // Example: marked identifiers [p1, p2, p3] with stored items p1 and p3 give deleted [p2].
        // A stored item without an identifier counts as "".
        std::unordered_set<std::string> stored;
        for (const auto& item : found) {
            stored.insert(identifier(*item).value_or(""));
        }
        std::vector<std::string> deleted;
        std::copy_if(identifiers.begin(), identifiers.end(), std::back_inserter(deleted),
                     [&](const std::string& id) { return !stored.contains(id); });
        return deleted;
    };
    const auto deletedProfiles =
        missing(items.blockerProfileIDs, *profiles,
                [](const BlockerProfile& profile) { return profile.blockerProfileID(); });
    const auto deletedRules =
        missing(items.ruleIDs, *rules, [](const CustomRule& rule) { return rule.ruleID(); });
    // Skips the writer call for an empty list, so nothing is journalled for it.
    const auto unlessEmpty = [](const auto& list, const auto& write) {
        return list.empty() ? StoreResult() : write();
    };
    // What the store still has is journalled as saved, and what it lost as deleted.
    return allOf(
        [&] {
            return unlessEmpty(*profiles, [&] {
                return m_journalWriter.journalBlockerProfiles(*profiles, SyncRecordOperation::save);
            });
        },
        [&] {
            return unlessEmpty(deletedProfiles, [&] {
                return m_journalWriter.journalBlockerProfileDeletions(deletedProfiles);
            });
        },
        [&] {
            return unlessEmpty(*rules, [&] {
                return m_journalWriter.journalCustomRules(*rules, SyncRecordOperation::save);
            });
        },
        [&] {
            return unlessEmpty(deletedRules, [&] {
                return m_journalWriter.journalCustomRuleDeletions(deletedRules);
            });
        });
}

StoreResult SWDataWrapper::addCurrentCustomRulesSearch(std::string_view blockerProfileID)
{
    // Uses the store's queued read, not an *InTurn one, so it runs as its own turn before the
    // search write.
    const auto rules = m_dataDatabase.getCustomRules(blockerProfileID);
    if (!rules) {
        return StoreResult::readFailed();
    }
    // The read and the replacement are separate turns; the replacement is one search transaction.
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
    // Both record lists are written in one cloud transaction, so a failure of either leaves
    // neither.
    return transactionTurn(m_cloudDatabase, [&] {
        return allOf(
            [&] { return m_cloudDatabase.addBlockerProfileRecords(blockerProfileRecords); },
            [&] { return m_cloudDatabase.addCustomRuleRecords(customRuleRecords); });
    });
}

StoreResult SWDataWrapper::removeRecordsDetails(double time)
{
    return transactionTurn(m_cloudDatabase, [&] {
        // Both kinds are cut at the same `time`.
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
        // Deleted profile IDs and deleted rule IDs each go through the same removeRecordFields
        // call, one call per list.
        return allOf([&] { return m_cloudDatabase.addRecordFields(recordFields); },
                     [&] { return m_cloudDatabase.removeRecordFields(deletedBlockerProfileIDs); },
                     [&] { return m_cloudDatabase.removeRecordFields(deletedCustomRuleIDs); });
    });
}

StoreResult SWDataWrapper::removeAllDetails()
{
    // The removals are in removeAllInTurn, which expects the cloud store's turn; this call
    // supplies it.
    return transactionTurn(m_cloudDatabase, [&] { return removeAllInTurn(); });
}

StoreResult
SWDataWrapper::replaceAllDetails(const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
                                 const std::vector<CustomRuleRecordPtr>& customRuleRecords)
{
    return transactionTurn(m_cloudDatabase, [&] {
        // Removals come before adds in one transaction, so the sweep cannot remove the records
        // added by the same call.
        return allOf(
            [&] { return m_cloudDatabase.removeAllBlockerProfileRecordsButDeletions(); },
            [&] { return m_cloudDatabase.removeAllCustomRuleRecordsButDeletions(); },
            [&] { return m_cloudDatabase.addBlockerProfileRecords(blockerProfileRecords); },
            [&] { return m_cloudDatabase.addCustomRuleRecords(customRuleRecords); });
    });
}

StoreResult SWDataWrapper::removeAllRecordFieldsDetails()
{
    return transactionTurn(m_cloudDatabase,
                           [&] { return m_cloudDatabase.removeAllRecordFields(); });
}

StoreResult SWDataWrapper::removeAllInTurn()
{
    return allOf([&] { return m_cloudDatabase.removeAllBlockerProfileRecords(); },
                 [&] { return m_cloudDatabase.removeAllCustomRuleRecords(); },
                 [&] { return m_cloudDatabase.removeAllRecordFields(); });
}

StoreResult SWDataWrapper::updateRecordProcessingDetails(
    const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
    const std::vector<CustomRuleRecordPtr>& customRuleRecords)
{
    // The objects are stamped before the transaction and stay stamped even if it fails.
    return m_cloudDatabase.queue().sync([&] {
        for (const auto& record : blockerProfileRecords) {
            record->setProcessing(1);
        }
        for (const auto& record : customRuleRecords) {
            record->setProcessing(1);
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

template <typename Journaling>
StoreResult SWDataWrapper::journal(const EditJournal& edit, const Journaling& journaling)
{
    // While sync is off, nothing is journalled or posted, and the call succeeds.
    if (!edit.on) {
        return {};
    }
    const auto journaled = journaling(m_journalWriter);
    if (!journaled) {
        SWGlobals::log().error("A stored change was not journalled for sync: " +
                               journaled.message());
        // The failure becomes StoreError::unjournalled and keeps its SQLite code, so a caller can
        // tell a stored but unjournalled change from a failed store.
        return {StoreError::unjournalled, journaled.sqliteCode()};
    }
    // Posted after each successful journal call, so one edit can post more than once;
    // removeBlockerProfilesDetails posts up to twice.
    postSyncPending();
    return {};
}

void SWDataWrapper::postSyncPending()
{
    // The key is copied into a std::string for post, with this object as the sender.
    platform::defaultCenter().post(std::string(kSyncPending), this);
}

} // namespace qm
