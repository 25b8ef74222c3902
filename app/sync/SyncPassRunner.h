#pragma once

#include "app/core/SyncService.h"
#include "app/sync/CloudError.h"
#include "app/sync/CloudOperations.h"
#include "app/sync/IncomingMerge.h"
#include "app/sync/OwnerGuard.h"
#include "app/sync/SyncAccount.h"
#include "app/sync/SyncPassContext.h"
#include "app/sync/SyncPassScheduler.h"
#include "app/sync/SyncPoster.h"
#include "compiler/RuleChecker.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "platform/FailureRun.h"
#include "storage/StoreError.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class AppState;
class DataWrapper;
class SWCloudDatabase;
class SWDataDatabase;
class SWDataWrapper;

// The work of one sync pass: the upload of the journal, then the fetch of the
// changes and their merge into the stores (IncomingMerge), the journal
// clean-up and the resolution of rejected uploads, and the reaction to each
// step's outcome, up to the pass's end. What the steps share travels in the
// pass's context; each step that answers a cloud operation runs as a step of
// the scheduler (duringPass), so that a pass that has ended writes nothing.
//
// Threads: the global queue and the cloud's threads, one step at a time per
// pass. One mutex covers the batch size, the conflict counter and the names
// of the items dropped, and is never held while calling out.
class SyncPassRunner {
public:
    // Rows per kind and upload at start.
    static constexpr std::int64_t kBatchSize = 352;
    // Refusals in a row after which a journal row is dropped (logged, and
    // named at the end of the run of passes, tellRefusedRecords; the local
    // item stays): the cloud refused it for a reason another try does not
    // mend (unknown item, invalid arguments, or limit exceeded at batch size
    // 1).
    static constexpr std::int64_t kFailureLimit = 5;
    // Seconds a pass that a local store failed waits, besides the usual
    // delay, before the next one tries again.
    static constexpr double kStoreFailureRetrySeconds = 10;

    // What the runner works on; all of it must outlive it.
    struct Links {
        AppState& appState;
        SWDataDatabase& database;
        SWCloudDatabase& cloudDatabase;
        SWDataWrapper& swDataWrapper;
        DataWrapper& dataWrapper;
        CloudOperations& operations;
        SyncAccount& account;
        SyncPassScheduler& scheduler;
        const OwnerGuard& guard;
        const SyncPoster& post;
        // Judges the custom rules that arrive.
        RuleChecker check;
    };
    explicit SyncPassRunner(Links links);
    SyncPassRunner(const SyncPassRunner&) = delete;
    SyncPassRunner& operator=(const SyncPassRunner&) = delete;

    // The pass's work, from the committed tokens: upload, then fetch and
    // merge when something was sent or "fetch" asked, then its end. By the
    // outcome's class: CloudError::CloudErrorConflict runs a conflict pass;
    // CloudError::CloudErrorRateLimit raises the next pass's delay to retry-after + 2 s
    // and asks again; CloudError::CloudErrorLimitExceeded halves the batch (from the
    // rows the request held) and asks again (at batch size 1 the pass ends as
    // CloudError::CloudErrorOther and asks again: the refused rows were counted,
    // and go once dropped);
    // CloudError::CloudErrorZoneNotFound, after the upload or either fetch,
    // makes the zone again (restoreZone);
    // CloudError::CloudErrorTokenExpired after an ordinary fetch, or any other error of a
    // conflict fetch, clears all tokens and asks again. A store of this
    // machine that fails ends the pass as CloudError::CloudErrorLocalFailure, without a
    // failure flag, and asks again after kStoreFailureRetrySeconds.
    void runPass(const SyncPassPtr& pass);

    // The upload of a pass: reads up to batchSize() rows of each kind from
    // the journal, newest first (at batch size 1 one row only, profiles
    // first), and builds their records with the stored system fields. An empty batch completes at
    // once without asking the cloud and marks nothing. Otherwise the rows read are marked as sent
    // (a row changed since it was read is left unmarked) and noted in the
    // pass, and one modification sends the batch; its answer is a step of the
    // pass. The completion always gets the two lists built, and the
    // operation's error. Uses the journal synchronously; rows or system
    // fields it cannot read end the upload with an error, nothing sent.
    using UploadCompletion =
        std::function<void(const std::vector<platform::ck::Record>& recordsToSave,
                           const std::vector<platform::ck::RecordID>& recordIDsToDelete,
                           const std::optional<platform::ck::Error>& error)>;
    void syncLocalData(const SyncPassPtr& pass, UploadCompletion completion);
    // Rows per kind and upload: kBatchSize at start, halved by limit errors,
    // never below 1. It is kBatchSize again once a refused row is dropped,
    // and once a pass's clean-up leaves the journal empty: the rows the
    // smaller batches were for are gone.
    std::int64_t batchSize() const;
    // Halves the batch size, or the rows per kind of the refused request
    // when it held fewer: a smaller batch that still takes them all would
    // send the same request again.
    void halveBatchSize(std::int64_t rowsPerKind = kBatchSize);
    // The end of a run of passes (the queue drained): the items whose rows
    // were dropped since the last run's end are named, once each in the
    // order dropped, in one "syncRecordsRefused"; none, nothing is posted.
    void tellRefusedRecords();

    // Fetch and merge, once per pass that fetches: the changes since the
    // pass's working tokens are merged into the stores, announced with
    // "syncRules" and cleaned out of the journal (clearLocalData). Added and
    // updated custom rules that the browser cannot use are stored turned off
    // and named in the announcement ("turnedOffCustomRuleIDs"); while the
    // browser cannot judge them they are stored as they came (logged). A fetch
    // error with nothing arrived is only classified; changes that arrived
    // before an error are merged first. The completion is called exactly
    // once, as a step of the pass, with the fetch's error or nothing.
    using ErrorCompletion = CloudOperations::ErrorCompletion;
    void syncChanges(const SyncPassPtr& pass, ErrorCompletion completion);

    // What a fetch brought, in arrival order, and its error.
    struct FetchedChanges {
        IncomingRecords incoming;
        std::vector<std::string> deletedBlockerProfileIDs;
        std::vector<std::string> deletedCustomRuleIDs;
        // Deleted records of no known type (sortUntypedDeletions).
        std::vector<std::string> deletedWithoutType;
        std::optional<platform::ck::Error> error;
        // A zone was fetched (the database reported one changed).
        bool zonesFetched = false;
    };
    using FetchCompletion = std::function<void(FetchedChanges fetched)>;
    // The changed zones since the pass's database token, "DataZone" also
    // when it was deleted, then their changes; without a changed zone or with
    // an error, nothing but the error. The zone token refused where the
    // database took its token is a zone made again, handed on as the zone
    // not found. The completion runs as a step of the pass.
    void processDatabaseChanges(const SyncPassPtr& pass, FetchCompletion completion);
    // One fetch of the changed zones; every token it reports becomes the
    // pass's working database token (absent when it ends without one).
    using ZonesCompletion = std::function<void(const std::vector<platform::ck::RecordZoneID>&,
                                               const std::optional<platform::ck::Error>&)>;
    void fetchDatabaseChanges(const SyncPassPtr& pass, ZonesCompletion completion);
    // One fetch of the zones' records: "DataZone" from the pass's zone
    // token, any other zone from its beginning; every token reported, of
    // whatever zone, becomes the working zone token. A partial failure whose
    // zone failed with an expired token or a deleted or missing zone is
    // handed on as that zone's error. The completion runs on a global queue
    // turn of its own.
    void fetchZoneChanges(const SyncPassPtr& pass, std::vector<platform::ck::RecordZoneID> zoneIDs,
                          FetchCompletion completion);

    // The journal clean-up after a merge. Ordinary pass: the rows this pass's
    // upload read, while still marked and older than the pass. Conflict
    // pass: only the rows of the updated and deleted items, on the same
    // terms. Record fields stay. Rows left: "syncPending" without user info;
    // none: the batch size is kBatchSize again.
    void clearLocalData(const SyncPassContext& pass, const SWCloudSync& details);
    // Resolves the per-item errors of an upload's partial failure: a changed
    // server record takes the server's version (resolveConflicts) with its
    // system fields; a limit exceeded halves the batch size, never below 1; a
    // deleted zone posts "syncStop", once per item; other codes nothing.
    // False when the local items or journal rows of the changed records
    // cannot be read (logged): nothing of the resolution is written then.
    [[nodiscard]] bool
    resolveSyncConflict(const std::optional<platform::ck::Error>& partialFailure);
    // Conflict passes in an unbroken chain; the third one resolves. Restarts
    // at the end of the queue.
    std::int64_t conflictCounter() const;
    void restartConflictCounter();

private:
    void processUpload(const SyncPassPtr& pass, bool sent,
                       const std::optional<platform::ck::Error>& error);
    void processFetch(const SyncPassPtr& pass, const std::optional<platform::ck::Error>& error);
    void processConflictFetch(const SyncPassPtr& pass,
                              const std::optional<platform::ck::Error>& error);
    // The zone is gone from the server, or was made again without what this
    // home's tokens knew of it (met by the upload or by the fetch): the
    // record fields are forgotten, the zone's changes are fetched from its
    // beginning and merged (a zone another home made again holds its items
    // and the deletions made into it; nothing is deleted here for what the
    // zone lacks), the whole store is journalled for the zone
    // (SyncAccount::journalStoreForNewZone, the waiting deletions kept), the
    // zone, where it is missing, and then the database subscription are
    // saved as a turn-on saves them, and the pass asks again, so that
    // everything goes up. Nothing is dropped for the missing zone; a step
    // that fails ends the pass with its class, and the next pass meets the
    // zone as this one did.
    void restoreZone(const SyncPassPtr& pass);
    void processZoneContents(const SyncPassPtr& pass,
                             const std::optional<platform::ck::Error>& error);
    void processZoneSave(const SyncPassPtr& pass, const std::optional<platform::ck::Error>& error);
    // A store that failed the repair ends the pass as failed.
    void failZoneRepair(const SyncPassPtr& pass, const StoreResult& failure);
    void reRequest(const SyncPassPtr& pass);
    void clearAllTokens(const SyncPassPtr& pass);
    // The error that ends a pass whose stores could not be read or written
    // (logged, with `detail`): the pass's outcome becomes
    // CloudError::CloudErrorLocalFailure, its change tokens are not kept, and the next
    // pass does its work again.
    static platform::ck::Error storeFailure(SyncPassContext& pass, const std::string& reason,
                                            const std::string& detail = {});
    // Where a store of this machine failed a pass: on the way up of this
    // home's changes (the upload, the zone's repair) or on the way in of the
    // cloud's (the merge).
    enum class LocalFailureStep { upload, fetch };
    // A pass that a store failed ends, and the next one is asked for after
    // the retry wait; the first of a run of such passes posts
    // "syncStoreFailed", with {"upload": YES} for a failure on the way up (a
    // merge that stores its changes ends the run). False for any other pass.
    bool endedByStoreFailure(const SyncPassPtr& pass, LocalFailureStep step);

    // The upload's refusals counted on the rows read (guarded like the
    // marking); a row at kFailureLimit is dropped, its item's name kept for
    // tellRefusedRecords and the batch size restored. A request refused as a
    // whole counts only at the smallest batch. A record refused as unknown
    // although it was sent with system fields is not counted: its fields are
    // forgotten, and it goes up again as a new record.
    void countUploadFailures(const platform::ck::Error& error, bool smallestBatch,
                             const std::vector<BlockerProfileRecordPtr>& profileRecords,
                             const std::vector<CustomRuleRecordPtr>& ruleRecords);
    void restoreBatchSize();
    // Removes the journal rows while unchanged since they were read.
    void removeJournalRows(const std::vector<BlockerProfileRecordPtr>& profileRecords,
                           const std::vector<CustomRuleRecordPtr>& ruleRecords);
    void mergeFetchedChanges(const SyncPassPtr& pass, FetchedChanges fetched,
                             const ErrorCompletion& completion);
    // A conflict pass's merge: counts it, and the third in a row resolves;
    // whether the resolution could read what it needed.
    [[nodiscard]] bool settleConflict(const SyncPassContext& pass, const SWCloudSync& details);

    AppState& m_appState;
    SWDataDatabase& m_database;
    SWCloudDatabase& m_cloudDatabase;
    SWDataWrapper& m_swDataWrapper;
    DataWrapper& m_dataWrapper;
    CloudOperations& m_operations;
    SyncAccount& m_account;
    SyncPassScheduler& m_scheduler;
    const OwnerGuard& m_guard;
    const SyncPoster& m_post;
    const RuleChecker m_check;

    // Passes that a store failed since a merge last stored its changes:
    // "syncStoreFailed" is posted for the first.
    platform::FailureRun m_storeFailures;

    mutable std::mutex m_mutex;
    std::int64_t m_batchSize = kBatchSize;
    std::int64_t m_conflictCounter = 0;
    // The names of the items dropped in this run of passes, in order.
    std::vector<std::string> m_refusedNames;
};

} // namespace qm
