#pragma once

#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "app/sync/CloudError.h"
#include "app/sync/CloudState.h"
#include "app/sync/DataWrapper.h"
#include "app/sync/IncomingMerge.h"
#include "app/sync/SyncPassContext.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "platform/NotificationCenter.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Error.h"
#include "platform/cloudkit/RecordZone.h"
#include "platform/cloudkit/RemoteNotifications.h"
#include "platform/cloudkit/Subscription.h"
#include "storage/SWDataWrapper.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SWCloudDatabase;
class SWDataDatabase;
class SWSearchDatabase;

// The process's sync engine: it holds the cloud container and its private
// database, the committed change tokens, the sync status and the pass
// counters; it turns sync on and off (the zone "DataZone" and the database
// subscription "databaseChanges-<installation identifier>"), follows the
// account and the network, and relays the cloud's pushes. The user's switch
// and the status it keeps live in the application state (the preference
// "syncStatus", `cloud`: see CloudState.h).
//
// It talks to the rest of the system only through notifications on its
// centre, always posted with itself as object: it observes "syncCheck" and
// the container's account changes (account check), "syncStart", "syncStop"
// and "networkChanged"; it posts "syncPending", "syncStatus", "syncAccount"
// and "syncActivity". Handlers run on the poster's thread (the network check
// moves to a global queue at once), the cloud's completions on the stand-in's
// threads; the hub's store turns may be held by the poster of "syncPending",
// so the controller's observer of it (the sync pass) must only count and
// queue. "syncStop" must not be posted inside a store turn: stopping clears
// the journal.
//
// Fields shared between those threads: the flags, the status, the account
// status and the pass counters are atomics; one mutex covers the queue size,
// the committed tokens and each read-change-write of the application state's
// sync entries, whose file is saved outside it.
class CloudController final : public SyncService,
                              public std::enable_shared_from_this<CloudController> {
public:
    static constexpr std::string_view kDataZoneName = "DataZone";
    static constexpr std::string_view kSubscriptionPrefix = "databaseChanges-";
    static constexpr std::int64_t kBatchSize = 352;
    static constexpr double kRateDelay = kUsualSyncDelay;
    // Seconds after which a pass whose work has not ended is ended with
    // class 10 (other).
    static constexpr double kPassTimeout = 300;
    // Passes admitted and not finished, at most.
    static constexpr std::int64_t kQueueLimit = 5;

    // What the controller works on; the state, the stores and the centre must
    // outlive it.
    struct Parts {
        AppState& appState;
        SWDataDatabase& database;
        SWSearchDatabase& searchDatabase;
        SWCloudDatabase& cloudDatabase;
        std::unique_ptr<platform::ck::Container> container;
        platform::NotificationCenter& center;
    };

    // The process's controller over the process's state and stores and the
    // container "iCloud.com.kestrelmoor.Quillmere.Cloud" of the default
    // cloud; made once, on first use, and never destroyed.
    static CloudController& sharedInstance();
    // A controller with its observers registered.
    static std::shared_ptr<CloudController> make(Parts parts);
    // Removes the observers first; completions still on their way find the
    // controller gone and do nothing.
    ~CloudController() override;
    CloudController(const CloudController&) = delete;
    CloudController& operator=(const CloudController&) = delete;

    // SyncService. Registration and its reports belong to the main thread:
    // the token and every push reach the callbacks on the main queue.
    void setRemoteNotificationCallbacks(RemoteNotificationCallbacks callbacks) override;
    void changeNotificationRegistration(bool registration) override;
    void setSyncNotification(bool syncNotification) override;
    SyncStatus status() const override;
    std::int64_t accountStatus() const override;
    // Its late callbacks find the pass ended and write nothing; its token
    // commit and end-of-queue work are not done.
    void stopPasses() override;

    // The failure flags set by getCloudError and cleared by a start, a stop
    // or a returning network; while either is set no pass is admitted.
    bool serverFailure() const { return m_failureFlags.serverFailure; }
    bool networkFailure() const { return m_failureFlags.networkFailure; }
    // The coming pass was asked for by a push.
    bool syncNotification() const { return m_syncNotification; }

    // The preference "syncStatus" is 1: the user has sync on.
    bool checkCloudStatus() const;
    // Whether the persistence front end journals the user's edits: while
    // sync is on, and while it is being turned on once the whole store has
    // been journalled for the first upload (edits made after that would
    // otherwise never reach the cloud).
    bool journalsLocalChanges() const override;
    // The journal holds at least one record, or cannot be read. Uses the
    // journal synchronously.
    bool checkLocalSync();

    // Notification handlers, and the steps they continue with (which tests
    // also drive as the cloud's answers).
    // The account check: asks the container for the account's status.
    void checkStatusNotification();
    // An answer with an error changes nothing. The status is kept; with sync
    // on, an account that is not available switches sync off, an available
    // one has its user fetched.
    void processAccountStatus(platform::ck::AccountStatus accountStatus,
                              const std::optional<platform::ck::Error>& error);
    // An answer with an error changes nothing. No stored user: it is stored
    // and a pass with "fetch" requested; the same user: a pass with "fetch"
    // (and "activity" when a push asked for it, announced by "syncActivity");
    // another user: sync is switched off.
    void processUserRecordID(const std::optional<platform::ck::RecordID>& recordID,
                             const std::optional<platform::ck::Error>& error);
    // "networkChanged" ("connection"): checkNetworkStatus on a global queue.
    void networkChangedNotification(const platform::PlistDictionary& userInfo);
    // With sync on, the network back, no pass queued and a failure, a push or
    // the journal waiting: the flags cleared and a pass with "fetch". With
    // passes queued the check is made again when the last one ends (they may
    // set a failure flag that nothing else would clear). Uses the journal
    // synchronously.
    void checkNetworkStatus(bool connection);
    // "syncStart": status 3, then the zone "DataZone" is saved.
    void startSyncNotification();
    // The start's steps, each on the previous one's answer; a start that a
    // stop overtook (the status is no longer 3) goes no further, and a
    // failure ends it at status 1 with "syncStatus" {"error": YES}. After the
    // zone, the account's user is fetched and stored in place of an earlier
    // one (the account check compares them at every launch); then the
    // subscription is saved (some items failing counts as success; the error
    // is classified); then the sync progress is reset, the whole store
    // journalled, and a pass with "fetch" requested.
    void processZoneSave(const std::optional<platform::ck::Error>& error);
    void processStartUserRecordID(const std::optional<platform::ck::RecordID>& recordID,
                                  const std::optional<platform::ck::Error>& error);
    void processSubscriptionSave(const std::optional<platform::ck::Error>& error);
    // "syncStop" ("keep" changes nothing): status 1 at once, the
    // subscription's deletion asked for and not awaited, tokens and journal
    // cleared, state saved, one "syncStatus". Local data stay.
    void stopSyncNotification();

    // Forgets all sync progress: tokens (in memory and stored, state saved)
    // and the whole journal. The user and the status stay.
    void resetCloudData();
    // A pass ended well: completes a turn-on (status 2, preference 1) or a
    // turn-off (status 1, preference 0, tokens forgotten in memory); the
    // state is saved. Any other status: nothing.
    void processSyncStatus();
    // Status 3 becomes 2 on success, 1 on failure; 4 becomes 1 or 2; then
    // "syncStatus" without user info. Status 1 and 2: nothing, no post.
    void updateSyncStatus(bool success);

    // "syncPending", on the poster's thread (often inside a store turn): the
    // request is admitted while sync is on or being turned on or off, the
    // account is available, fewer than kQueueLimit passes wait and no
    // failure flag is set; a refused request leaves no trace. An admitted
    // one only waits in the queue; passes run one at a time in admission
    // order, each after its delay (syncPassDelay), on global queues and the
    // cloud's threads: upload, then fetch and merge when something was sent
    // or "fetch" asked, then the clean-up. By the outcome's class: 2 a
    // conflict pass; 4 the next pass waits retry-after + 2 s, re-request; 6
    // the batch halved, re-request (at batch size 1 the pass ends with 10);
    // 8 after an ordinary fetch, or any error of a conflict fetch, all
    // tokens cleared and re-request. A pass that succeeded commits its
    // working tokens; the last one of the queue runs processQueueEnd.
    // "syncActivity" {"status": NO} ends a pass that asked for activity or
    // emptied the queue.
    void pendingSyncNotification(const platform::PlistDictionary& userInfo);
    // The rate delay: 2 s, raised for one pass after a rate limit.
    double rateDelay() const { return m_rateDelay; }
    // Passes ended since the controller was made, and the seconds their
    // delays asked for.
    std::int64_t passesRun() const { return m_passesRun; }
    double delaySeconds() const { return m_delaySeconds; }
    // A pass has started and waits for its delay; callers that move a
    // manual dispatch clock step it by this.
    bool passDelayed() const;
    // No pass runs or waits, and the last one's end is done.
    bool syncIdle() const;
    // The pass that runs or waits for its delay, if any. Held weakly, it is
    // gone once the pass has ended and every late answer of its steps has
    // been taken.
    std::weak_ptr<const SyncPassContext> runningPass() const;

    // The sync queue. A pass is admitted while fewer than kQueueLimit are
    // admitted and unfinished (false: refused, nothing counted); a finished
    // pass leaves it, which gives how many are still queued.
    [[nodiscard]] bool enterQueue();
    std::int64_t leaveQueue();
    std::int64_t queueSize() const;
    // The change tokens of the state the stores hold; committed by a pass
    // that succeeded, cleared when they expire.
    SyncTokens committedTokens() const;
    void commitTokens(const SyncTokens& tokens);
    // The end of the queue, once the last admitted pass has finished, with
    // its outcome: success settles a turn-on or turn-off (processSyncStatus)
    // and clears the push flag; any other outcome fails a pending turn-on or
    // turn-off (updateSyncStatus NO and "syncStatus" {"error": YES}), and a
    // deleted zone posts "syncStop". Then the committed tokens and the time
    // go into the state, which is saved, and the conflict counter restarts.
    void processQueueEnd(CloudError outcome);

    // The class of a cloud failure, raising the failure flags.
    CloudError getCloudError(const platform::ck::Error& error);

    // The database subscription of this installation, not yet saved.
    platform::ck::Subscription addDatabaseSubscription() const;

    using ErrorCompletion = std::function<void(const std::optional<platform::ck::Error>&)>;
    using QueryCompletion = std::function<void(std::vector<platform::ck::Record> records,
                                               const std::optional<platform::ck::Error>& error)>;

    // The container's public database: kept, never used (every operation of
    // sync runs on the private one).
    platform::ck::Database& publicDatabase() { return m_container->publicCloudDatabase(); }
    // Every record of the type in the zone "DataZone" (a query of all the
    // type's records, user initiated); the completion gets them and the
    // operation's error on the stand-in's thread.
    void queryRecords(std::string_view recordType, QueryCompletion completion);
    // Queries every "Profiles" record, then every "CustomRules" record, and
    // changes nothing. The completion is called once: with the first query's
    // error when it failed, else with the second's or none.
    void removeData(ErrorCompletion completion);
    // One operation each on the private database (user initiated); the
    // completion gets the operation's error on the stand-in's thread.
    void modifySubscriptions(std::vector<platform::ck::Subscription> subscriptionsToSave,
                             std::vector<std::string> subscriptionIDsToDelete,
                             ErrorCompletion completion);
    void fetchSubscriptions(std::function<void(const std::vector<platform::ck::Subscription>&,
                                               const std::optional<platform::ck::Error>&)>
                                completion);
    void modifyZones(std::vector<platform::ck::RecordZone> zonesToSave,
                     std::vector<platform::ck::RecordZoneID> zoneIDsToDelete,
                     ErrorCompletion completion);

    // Sends one operation of saves and deletions of records.
    void modifyRecords(std::vector<platform::ck::Record> recordsToSave,
                       std::vector<platform::ck::RecordID> recordIDsToDelete,
                       ErrorCompletion completion);

    // The upload of a pass: reads up to batchSize() rows of each kind from
    // the journal, newest first, and builds their records with the stored
    // system fields. An empty batch completes at once without asking the
    // cloud and marks nothing. Otherwise the rows read are marked as sent
    // (a row changed since it was read is left unmarked) and noted in the
    // pass, and one modification sends the batch. The completion always gets
    // the two lists built, and the operation's error. Uses the journal
    // synchronously; rows or system fields it cannot read end the upload
    // with an error, nothing sent.
    using UploadCompletion =
        std::function<void(const std::vector<platform::ck::Record>& recordsToSave,
                           const std::vector<platform::ck::RecordID>& recordIDsToDelete,
                           const std::optional<platform::ck::Error>& error)>;
    void syncLocalData(const SyncPassPtr& pass, UploadCompletion completion);
    // Rows per kind and upload: 352 at start, halved by limit errors, never below 1.
    std::int64_t batchSize() const { return m_batchSize; }
    // For a limit item of a resolution, and for the pass after an upload
    // over the cloud's limits (class 6).
    void halveBatchSize();
    // The upload's error class for the pass (getUploadCloudError).
    CloudError getUploadCloudError(const platform::ck::Error& error);
    // Refusals in a row after which a journal row is dropped (logged; the
    // local item stays): the cloud refused it for a reason another try does
    // not mend (11, 12, 26, or 27 at batch size 1).
    static constexpr std::int64_t kFailureLimit = 5;

    // Fetch and merge, once per pass that fetches: the changes since the
    // pass's working tokens are merged into the stores, announced with
    // "syncRules" and cleaned out of the journal (clearLocalData). A fetch
    // error with nothing arrived is only classified; changes that arrived
    // before an error are merged first. The completion is called exactly
    // once, with the fetch's error or nothing.
    void syncChanges(const SyncPassPtr& pass, ErrorCompletion completion);

    // What a fetch brought, in arrival order, and its error.
    struct FetchedChanges {
        IncomingRecords incoming;
        std::vector<std::string> deletedBlockerProfileIDs;
        std::vector<std::string> deletedCustomRuleIDs;
        std::optional<platform::ck::Error> error;
        // A zone was fetched (the database reported one changed).
        bool zonesFetched = false;
    };
    using FetchCompletion = std::function<void(FetchedChanges fetched)>;
    // The changed zones since the pass's database token, then their changes;
    // without a changed zone or with an error, nothing but the error.
    void processDatabaseChanges(const SyncPassPtr& pass, FetchCompletion completion);
    // One fetch of the changed zones; every token it reports becomes the
    // pass's working database token (absent when it ends without one).
    void fetchDatabaseChanges(const SyncPassPtr& pass,
                              std::function<void(const std::vector<platform::ck::RecordZoneID>&,
                                                 const std::optional<platform::ck::Error>&)>
                                  completion);
    // One fetch of the zones' records: "DataZone" from the pass's zone
    // token, any other zone from its beginning; every token reported, of
    // whatever zone, becomes the working zone token. A partial failure whose
    // zone failed with an expired token (21) or a deleted zone (28) is
    // handed on as that zone's error.
    void fetchZoneChanges(const SyncPassPtr& pass, std::vector<platform::ck::RecordZoneID> zoneIDs,
                          FetchCompletion completion);

    // The journal clean-up after a merge. Ordinary pass: the rows this pass's
    // upload read, while still marked and older than the pass. Conflict
    // pass: only the rows of the updated and deleted items, on the same
    // terms. Record fields stay. Rows left: "syncPending" without user info.
    void clearLocalData(const SyncPassContext& pass, const SWCloudSync& details);
    // Resolves the per-item errors of an upload's partial failure: a changed
    // record (14) takes the server's version (resolveConflicts) with its
    // system fields; a limit (27) halves the batch size, never below 1; a
    // deleted zone (28) posts "syncStop", once per item; other codes nothing.
    // False when the local items or journal rows of the changed records
    // cannot be read (logged): nothing of the resolution is written then.
    [[nodiscard]] bool
    resolveSyncConflict(const std::optional<platform::ck::Error>& partialFailure);
    // Conflict passes in an unbroken chain; the third one resolves.
    std::int64_t conflictCounter() const { return m_conflictCounter; }

    // Journals every profile and custom rule of the store as a save, in one
    // journal transaction inside one profile-store turn (edits wait for it,
    // and from then on the front end journals them too); posts nothing.
    void createLocalData(const std::function<void()>& completion);

    DataWrapper& dataWrapper() { return m_dataWrapper; }
    SWDataWrapper& swDataWrapper() { return m_swDataWrapper; }
    const platform::ck::RecordZoneID& dataRecordZoneID() const { return m_dataRecordZoneID; }

private:
    explicit CloudController(Parts parts);

    void addObservers();
    void removeObservers();

    // Sync switched off for another account: status 1, preference 0, saved,
    // "syncAccount".
    void switchOffForAccount();

    bool starting() const;
    void failStart();

    void receiveRemoteNotification(const platform::ck::RemoteNotification& notification);

    // The sync pass (CloudControllerPass.cpp).
    void startNextPass();
    void runPassWork(const SyncPassPtr& pass);
    void processUpload(const SyncPassPtr& pass, bool sent,
                       const std::optional<platform::ck::Error>& error);
    void processFetch(const SyncPassPtr& pass, const std::optional<platform::ck::Error>& error);
    void processConflictFetch(const SyncPassPtr& pass,
                              const std::optional<platform::ck::Error>& error);
    void reRequest(const SyncPassPtr& pass);
    void clearAllTokens(const SyncPassPtr& pass);
    // The error that ends a pass whose stores could not be read or written
    // (logged, with `detail`): its change tokens are not kept, so the next
    // pass does its work again.
    static platform::ck::Error storeFailure(const std::string& reason,
                                            const std::string& detail = {});
    // Ends the pass once (its later callbacks and its time-out then do
    // nothing): tokens, queue size, end-of-queue bookkeeping, "syncActivity",
    // then the next pass.
    void endPass(const SyncPassPtr& pass);
    void timeOutPass(std::uint64_t generation);
    // Runs a step of a pass unless the pass has ended; the pass lock keeps
    // the step and the pass's end apart.
    template <typename Step> void duringPass(const SyncPassContext& pass, const Step& step);

    // The upload's refusals counted on the rows read (guarded like the
    // marking); a row at kFailureLimit is dropped.
    void countUploadFailures(const platform::ck::Error& error,
                             const std::vector<BlockerProfileRecordPtr>& profileRecords,
                             const std::vector<CustomRuleRecordPtr>& ruleRecords);
    void mergeFetchedChanges(const SyncPassPtr& pass, FetchedChanges fetched,
                             const ErrorCompletion& completion);
    // Removes the journal rows while unchanged since they were read.
    void removeJournalRows(const std::vector<BlockerProfileRecordPtr>& profileRecords,
                           const std::vector<CustomRuleRecordPtr>& ruleRecords);

    // Under the mutex: the status, the tokens and the state's entries
    // changed together.
    template <typename Change> void changeSyncState(const Change& change);
    // 3 becomes 2 or 1, 4 becomes 1 or 2; whether it was one of them.
    bool stepSyncStatus(bool success);

    void post(std::string_view name, platform::PlistDictionary userInfo = {});
    // A callback of an asynchronous step that runs only while the controller lives.
    template <typename Function> auto guarded(Function function);

    AppState& m_appState;
    SWDataDatabase& m_database;
    SWCloudDatabase& m_cloudDatabase;
    platform::NotificationCenter& m_center;
    const std::unique_ptr<platform::ck::Container> m_container;
    const platform::ck::RecordZoneID m_dataRecordZoneID;
    DataWrapper m_dataWrapper;
    // The front end journals while journalsLocalChanges() says so.
    SyncJournalSwitch m_journalSwitch;
    SWDataWrapper m_swDataWrapper;

    CloudFailureFlags m_failureFlags;
    std::atomic<bool> m_syncInitialized = false;
    std::atomic<bool> m_syncNotification = false;
    // Set once a turn-on has journalled the store; read with the status.
    std::atomic<bool> m_turnOnJournalled = false;
    std::atomic<std::int64_t> m_accountStatus = 0;
    std::atomic<SyncStatus> m_status;
    // The pass's (rate delay, batch size, conflict counter).
    std::atomic<double> m_rateDelay = kRateDelay;
    std::atomic<std::int64_t> m_batchSize = kBatchSize;
    std::atomic<std::int64_t> m_conflictCounter = 0;

    std::atomic<std::int64_t> m_passesRun = 0;
    std::atomic<double> m_delaySeconds = 0;

    mutable std::mutex m_mutex;
    std::int64_t m_queueSize = 0;
    SyncTokens m_committedTokens;
    // Admitted requests whose pass has not started; whether a pass runs (or
    // ends), and its generation.
    std::deque<platform::PlistDictionary> m_requests;
    bool m_passRunning = false;
    bool m_passDelayed = false;
    // Set by stopPasses: nothing is admitted or started any more.
    bool m_stopped = false;
    // The network came back while passes were queued.
    bool m_networkReturned = false;
    std::uint64_t m_generation = 0;
    SyncPassPtr m_currentPass;
    // Held by a pass's step while it runs and by the pass's end.
    std::recursive_mutex m_passMutex;

    std::mutex m_pushMutex;
    RemoteNotificationCallbacks m_pushCallbacks;
    // Made by the first registration, on the main thread.
    std::unique_ptr<platform::ck::RemoteNotifications> m_remoteNotifications;

    std::vector<platform::NotificationCenter::Observation> m_observations;
};

template <typename Function> auto CloudController::guarded(Function function)
{
    return [weak = weak_from_this(), function = std::move(function)](auto&&... arguments) {
        if (const auto self = weak.lock()) {
            function(*self, std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

template <typename Step>
void CloudController::duringPass(const SyncPassContext& pass, const Step& step)
{
    std::lock_guard lock(m_passMutex);
    if (!pass.ended) {
        step();
    }
}

template <typename Change> void CloudController::changeSyncState(const Change& change)
{
    std::lock_guard lock(m_mutex);
    m_appState.update(change);
}

} // namespace qm
