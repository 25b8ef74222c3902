#pragma once

#include "model/BlockerProfile.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRule.h"
#include "model/CustomRuleRecord.h"
#include "model/RecordField.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SyncJournalWriter.h"
#include "storage/SyncSwitch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The writer of the application's own changes to profiles and custom rules.
// Each call writes one list to the profile store, keeps the search rows in
// step and, while sync is on (SyncSwitch::checkCloudStatus, asked inside the
// edit's profile-store turn), journals one record per item and posts
// "syncPending" (object: this front end) on the default notification centre.
// It also carries the journal maintenance of the sync engine. Every call
// returns when all stores are written, with the first failure: a write or
// commit of a turn that fails rolls that turn back, and nothing that follows
// it (search rows, journal) runs. A journal write that fails after the
// profile store committed is StoreError::unjournalled: the change is stored
// and stays marked. Search rows written behind the turn report their failures
// to the log only.
//
// The journal is as durable as the edit: while sync is on, the edit's
// transaction also names its profiles and rules in the profile store's
// UnjournalledChanges, and once their journal records committed they are
// unmarked. journalUnjournalledChanges() (at the start) journals what a
// process killed in between, or a journal write that failed, left marked.
//
// Stores are used in turns (one synchronous block on a store's queue, with
// the writes in one transaction): the profile store's turn is the outer one,
// and the search and journal turns are taken inside it or alone, never
// inside each other. Observers of "syncPending" run while the profile
// store's turn is held and must not use that store synchronously.
//
// The search rows of a custom-rule change are committed after the profile
// store's: every such call holds the search store's unfinished mark from
// before the profile commit until the rows are committed, so that a process
// killed in between, or rows that fail, have the next start fill them again.
class SWDataWrapper {
public:
    static constexpr std::string_view kSyncPending = "syncPending";
    // More changed rules than this rebuild the search rows of each of their
    // profiles instead of updating them one by one.
    static constexpr std::size_t kSearchUpdateLimit = 3000;

    // The switch and the stores must outlive the front end.
    SWDataWrapper(const SyncSwitch& syncSwitch, SWDataDatabase& dataDatabase,
                  SWCloudDatabase& cloudDatabase, SWSearchDatabase& searchDatabase);
    SWDataWrapper(const SWDataWrapper&) = delete;
    SWDataWrapper& operator=(const SWDataWrapper&) = delete;

    // The profile store stamps the given objects (an add sets addDate and
    // modDate, an update modDate); the journal records carry the stamps.
    StoreResult addBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles);
    StoreResult updateBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles);
    // Removes the profiles, all their custom rules and search rows, and
    // journals the deletion of each (profiles first, then their rules).
    StoreResult removeBlockerProfilesDetails(const std::vector<std::string>& blockerProfileIDs);

    // The profile and its rules in one transaction: a copy is stored whole
    // or not at all. Search rows and journal as the two calls above.
    StoreResult addBlockerProfileWithCustomRulesDetails(const BlockerProfilePtr& profile,
                                                        const std::vector<CustomRulePtr>& rules);

    // Rules are inserted in reverse order, so the first of the list gets the
    // latest addDate and lists first.
    StoreResult addCustomRulesDetails(const std::vector<CustomRulePtr>& rules);
    StoreResult updateCustomRulesDetails(const std::vector<CustomRulePtr>& rules);
    StoreResult removeCustomRulesDetails(const std::vector<std::string>& ruleIDs);
    // Rules to add and stored rules to rewrite, decided in one turn of the
    // profile store.
    struct CustomRuleChanges {
        std::vector<CustomRulePtr> added;
        std::vector<CustomRulePtr> updated;
    };
    // Runs `decide` holding the profile store's turn (it may read through
    // the store's *InTurn reads, so nothing else writes in between), then
    // writes its changes in the same turn and transaction, as
    // addCustomRulesDetails() and updateCustomRulesDetails() would. Nothing
    // is written when it decides none (success).
    // The added rules are handed over: the caller changes none of them after
    // the call, since the search rows of a large batch are made from them
    // behind the turn.
    StoreResult
    changeCustomRulesDetails(const std::function<std::optional<CustomRuleChanges>()>& decide);
    // Rebuilds the search rows of the profile from its stored rules.
    StoreResult addCurrentCustomRulesSearch(std::string_view blockerProfileID);

    // Journals the current state of the items left marked by an earlier
    // process (a stored item is saved, a missing one deleted), posts
    // "syncPending" and unmarks them; while sync is off it only unmarks them
    // (turning sync on journals the whole store). A failure keeps the marks.
    StoreResult journalUnjournalledChanges();
    // Marks every stored profile and custom rule, then journals the marked
    // items as journalUnjournalledChanges() does: a journal that cannot take
    // them keeps the marks for the next start.
    StoreResult journalWholeStore();

    // Journal maintenance for the sync engine: one journal transaction each,
    // no sync test, no notification.
    StoreResult addRecordsDetails(const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
                                  const std::vector<CustomRuleRecordPtr>& customRuleRecords);
    // Removes the marked records changed before `time`.
    StoreResult removeRecordsDetails(double time);
    StoreResult removeSpecificRecordDetails(double time,
                                            const std::vector<std::string>& blockerProfileIDs,
                                            const std::vector<std::string>& customRuleIDs);
    StoreResult processSyncRecordDetails(const std::vector<RecordFieldPtr>& recordFields,
                                         const std::vector<std::string>& deletedBlockerProfileIDs,
                                         const std::vector<std::string>& deletedCustomRuleIDs);
    StoreResult removeAllDetails();
    // Puts the records in place of the journal's saves, in one transaction:
    // the deletions waiting to go up and the record fields stay, and a
    // failure leaves the journal as it was.
    StoreResult replaceAllDetails(const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
                                  const std::vector<CustomRuleRecordPtr>& customRuleRecords);
    // Empties the record fields: every record goes up as a new one.
    StoreResult removeAllRecordFieldsDetails();
    // Marks the records as part of the upload (processing 1, the caller's
    // objects too) and writes them back; a record changed since it was read
    // is left to the next pass.
    StoreResult
    updateRecordProcessingDetails(const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
                                  const std::vector<CustomRuleRecordPtr>& customRuleRecords);

private:
    // What one edit journals, asked of the switch once in its profile-store
    // turn: while sync is on, the items it marks and journals.
    struct EditJournal {
        bool on = false;
        SWDataDatabase::UnjournalledChanges items{};

        void addProfiles(const std::vector<BlockerProfilePtr>& profiles);
        void addRules(const std::vector<CustomRulePtr>& rules);
    };
    // A turn of an edit on the profile store: `writes(edit)` and the marks of
    // the items it named in one transaction; once it committed,
    // `afterCommit(edit)` in the same turn, and when that succeeded the
    // items are unmarked. A failed write or commit ends the turn with its
    // error and nothing after it runs.
    template <typename Writes, typename AfterCommit>
    StoreResult editTurn(const Writes& writes, const AfterCommit& afterCommit);
    // editTurn() for a caller that holds the profile store's turn.
    template <typename Writes, typename AfterCommit>
    StoreResult editInTurn(const Writes& writes, const AfterCommit& afterCommit);
    // In the profile store's turn; a failure is logged (the marks stay).
    void unmarkJournalled(const SWDataDatabase::UnjournalledChanges& items);
    // In the profile store's turn: journals each item as it is stored now.
    StoreResult journalCurrentItems(const SWDataDatabase::UnjournalledChanges& items);
    // journalUnjournalledChanges() in the profile store's turn.
    StoreResult journalMarkedInTurn();

    // The order a batch of rules is stored in: the last first, so the first
    // gets the latest addDate.
    static std::vector<CustomRulePtr> inInsertOrder(const std::vector<CustomRulePtr>& rules);
    // The writes of a custom-rule turn and what follows them in it.
    StoreResult insertCustomRules(const std::vector<CustomRulePtr>& rules);
    // The rules' search rows in their insert order: a search then finds a
    // profile's rules in the profile store's order.
    static std::vector<CustomRuleSearch>
    searchRowsInInsertOrder(const std::vector<CustomRulePtr>& rules);
    // More rows than kSearchUpdateLimit, and a profile's removal or rebuild
    // after changed rules, are written behind the turn (writeBehind).
    StoreResult indexAddedCustomRules(const EditJournal& edit,
                                      const std::vector<CustomRulePtr>& rules,
                                      std::vector<CustomRuleSearch> rows);
    // As indexAddedCustomRules(), the rows of a large batch made behind the
    // turn too, from rules no one changes any more.
    StoreResult indexHandedOverCustomRules(const EditJournal& edit,
                                           const std::vector<CustomRulePtr>& rules);
    StoreResult indexUpdatedCustomRules(const EditJournal& edit,
                                        const std::vector<CustomRulePtr>& rules);
    // Journals the rules as saved (while sync is on).
    StoreResult journalSavedCustomRules(const EditJournal& edit,
                                        const std::vector<CustomRulePtr>& rules);
    // While the edit journals, journals through the writer, then posts
    // "syncPending" once the journal committed.
    template <typename Journaling>
    StoreResult journal(const EditJournal& edit, const Journaling& journaling);
    // Replaces the profile's search rows with rows of the given rules.
    StoreResult replaceProfileSearch(std::string_view blockerProfileID,
                                     const std::vector<CustomRulePtr>& rules);
    void postSyncPending();
    // In the journal's turn: the records of both kinds and the record fields
    // removed.
    StoreResult removeAllInTurn();

    const SyncSwitch& m_syncSwitch;
    SWDataDatabase& m_dataDatabase;
    SWCloudDatabase& m_cloudDatabase;
    SWSearchDatabase& m_searchDatabase;
    SyncJournalWriter m_journalWriter;
};

} // namespace qm
