#pragma once

#include "app/core/SyncService.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/SyncRecordOperation.h"
#include "platform/NotificationCenter.h"
#include "storage/SyncJournalWriter.h"

#include <vector>

namespace qm {

class AppState;
class SWCloudDatabase;
class SWDataDatabase;
class SWSearchDatabase;

// Sync's own writer into the stores: it applies the changes a sync pass
// fetched (not journalled again), writes back what a conflict merge decided
// (journalled for upload) and journals profiles and custom rules on sync's
// behalf. Every call returns when the stores are written; the stores log
// and swallow their failures.
//
// Lock order. A store is used in turns (one synchronous block on its queue,
// its writes in one transaction). The profile store's turn may be held while
// the search store's or the journal's turn is taken, never the reverse, and
// the search store's and the journal's turns are never held together: every
// writer of the stores (this one, SWDataWrapper, the sync engine) keeps to
// it, so no two of them wait for each other. "syncPending" (object: this
// writer, no user info) is posted while the profile store's turn may be held:
// its observers must not use that store synchronously.
class DataWrapper {
public:
    // Everything given must outlive the writer.
    DataWrapper(AppState& appState, SWDataDatabase& database, SWSearchDatabase& searchDatabase,
                SWCloudDatabase& cloudDatabase,
                platform::NotificationCenter& center = platform::defaultCenter());
    DataWrapper(const DataWrapper&) = delete;
    DataWrapper& operator=(const DataWrapper&) = delete;

    // In one profile-store turn: first transaction adds the added profiles
    // and rules (rules inserted in reverse order) and rewrites the updated
    // ones, their dates as they came; second transaction removes the deleted
    // profiles (their rules stay unless listed themselves) and rules; then
    // one search-store transaction adds and updates the rows of the added and
    // updated rules (in list order, made a slice of rules at a time) and
    // removes those of the deleted rules.
    // Nothing is journalled or posted. A failed transaction is rolled back
    // and ends the turn with its error: the later ones do not run.
    StoreResult processSyncDetails(const SWCloudSync& details);
    // Empties the page caches of the profile and search stores, after a
    // merge large enough to have filled them.
    void releaseStoreCaches();
    // Rewrites the profiles and rules in one transaction (with `sync` false
    // the store stamps them now; true keeps their dates) and their search
    // rows, then journals both lists as saves, forced. A failed rewrite is
    // rolled back and returned, and nothing after it runs; otherwise the
    // first failure of the search rows and the journal.
    StoreResult processSyncMergeDetails(const std::vector<BlockerProfilePtr>& profiles,
                                        const std::vector<CustomRulePtr>& rules, bool sync);

    // Unless forced, only while sync is on (AppState::checkCloudStatus):
    // journals the items with the operation in one journal transaction (a
    // known record is rewritten with modDate now and processing 0), then
    // posts "syncPending", also for an empty list, once the journal committed.
    StoreResult addBlockerProfileRecordsDetails(const std::vector<BlockerProfilePtr>& profiles,
                                                SyncRecordOperation operation, bool force);
    StoreResult addCustomRuleRecordsDetails(const std::vector<CustomRulePtr>& rules,
                                            SyncRecordOperation operation, bool force);

private:
    bool journals(bool force) const;
    void postSyncPending();

    AppState& m_appState;
    SWDataDatabase& m_database;
    SWSearchDatabase& m_searchDatabase;
    SyncJournalWriter m_journalWriter;
    platform::NotificationCenter& m_center;
};

} // namespace qm
