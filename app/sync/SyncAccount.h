#pragma once

#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "app/sync/CloudError.h"
#include "app/sync/CloudOperations.h"
#include "app/sync/CloudState.h"
#include "app/sync/OwnerGuard.h"
#include "app/sync/SyncPassScheduler.h"
#include "app/sync/SyncPoster.h"
#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/RetryPause.h"
#include "platform/cloudkit/Subscription.h"
#include "storage/StoreError.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace qm {

class SWCloudDatabase;
class SWDataDatabase;
class SWDataWrapper;

// The account and the user's switch: the account check, the network check,
// turning sync on and off, the status transitions at the end of the sync
// queue, the failure flags and the committed change tokens.
//
// A cloud that cannot be reached (a pass raised the network failure flag, or
// the account check could not fetch the user) is asked again after a pause
// on the dispatch clock, kFirstRecheckSeconds doubling up to
// kLongestRecheckSeconds, by fetching the user's record; its first answer
// clears the failure flags and goes on as the account check does, so a
// server that went away and came back is used again with the machine's
// network unchanged. A pass that ends well starts the pauses over.
//
// Threads: notification handlers on the poster's thread, the cloud's answers
// on the stand-in's threads, the queue's end on the pass's thread. The
// flags, the status and the account status are atomics; one mutex covers the
// committed tokens and each status transition. A change that also writes
// the application state's sync entries takes the mutex inside the state's
// update, so the state's lock comes first; the mutex is never held while
// calling out (the state, the stores, the cloud, a post); the recheck has a
// mutex of its own, held while its question is put on the clock.
class SyncAccount {
public:
    static constexpr std::string_view kSubscriptionPrefix = "databaseChanges-";
    static constexpr double kFirstRecheckSeconds = 1;
    static constexpr double kLongestRecheckSeconds = 30;

    // What the account works on; all of it must outlive it.
    struct Links {
        AppState& appState;
        SWDataDatabase& database;
        SWCloudDatabase& cloudDatabase;
        SWDataWrapper& swDataWrapper;
        platform::ck::Container& container;
        CloudOperations& operations;
        SyncPassScheduler& scheduler;
        const OwnerGuard& guard;
        const SyncPoster& post;
    };
    explicit SyncAccount(Links links);
    SyncAccount(const SyncAccount&) = delete;
    SyncAccount& operator=(const SyncAccount&) = delete;

    SyncStatus status() const { return m_status; }
    // The last known account status as the platform reports it (1: available).
    std::int64_t accountStatus() const { return m_accountStatus; }
    // The preference "syncStatus" is 1: the user has sync on.
    bool checkCloudStatus() const;
    // Whether the persistence front end journals the user's edits: while
    // sync is on, and while it is being turned on once the whole store has
    // been journalled for the first upload (edits made after that would
    // otherwise never reach the cloud).
    bool journalsLocalChanges() const;
    // The journal holds at least one record, or cannot be read. Uses the
    // journal synchronously.
    bool checkLocalSync();
    // A "syncPending" request may queue a pass: sync is on or being turned
    // on or off, the account is available and no failure flag is set.
    bool admitsPasses() const;

    // The failure flags; while either is set no pass is admitted.
    bool serverFailure() const { return m_failureFlags.serverFailure; }
    bool networkFailure() const { return m_failureFlags.networkFailure; }
    // The class of a cloud failure, raising the failure flags (CloudError.h).
    CloudError classifyAndRaiseFlags(const platform::ck::Error& error);
    CloudError classifyUploadAndRaiseFlags(const platform::ck::Error& error);

    // The current account's user record has been fetched.
    bool syncInitialized() const { return m_syncInitialized; }

    // The coming pass was asked for by a push.
    bool syncNotification() const { return m_syncNotification; }
    void setSyncNotification(bool syncNotification) { m_syncNotification = syncNotification; }

    // The change tokens of the state the stores hold; committed by a pass
    // that succeeded, cleared when they expire.
    SyncTokens committedTokens() const;
    void commitTokens(const SyncTokens& tokens);

    // The account check: asks the container for the account's status.
    void checkAccount();
    // An answer with an error changes nothing. The status is kept; with sync
    // on, an account that is not available switches sync off, an available
    // one has its user fetched. The first answer of a process that started
    // with a turn-on under way (the one before ended in its midst) begins the
    // turn-on again, or fails it when the account is not available.
    void processAccountStatus(platform::ck::AccountStatus accountStatus,
                              const std::optional<platform::ck::Error>& error);
    // An answer saying that the cloud cannot be reached asks it again after
    // a pause; any other error changes nothing. No stored user: it is stored
    // and a pass with "fetch" requested; the same user: a pass with "fetch"
    // (and "activity" when a push asked for it, announced by "syncActivity");
    // another user: sync is switched off.
    void processUserRecordID(const std::optional<platform::ck::RecordID>& recordID,
                             const std::optional<platform::ck::Error>& error);
    // With sync on, the network back, no pass queued and a failure, a push or
    // the journal waiting: the flags cleared and a pass with "fetch". With
    // passes queued the check is made again when the last one ends (they may
    // set a failure flag that nothing else would clear). Uses the journal
    // synchronously.
    void checkNetworkStatus(bool connection);
    // The pause after which the cloud is asked again whether it answers,
    // while such a question is armed.
    std::optional<double> serverRecheckPause() const;

    // The turn-on: status turningOn, stored at once, then the zone
    // "DataZone" is saved.
    void start();
    // The turn-on's steps, each on the previous one's answer; a turn-on that
    // a stop overtook (the status is no longer turningOn) goes no further, and a
    // failure ends it at status off with "syncStatus" {"error": YES}. After the
    // zone, the account's user is fetched and stored in place of an earlier
    // one (the account check compares them at every launch); then the
    // subscription is saved (CloudError::CloudErrorConflict, some items failing, counts
    // as success); then the sync progress is reset, the whole store
    // journalled, and a pass with "fetch" requested. A journal that cannot be
    // cleared or written fails the turn-on: the first pass would leave the
    // local data behind for good.
    void processZoneSave(const std::optional<platform::ck::Error>& error);
    void processStartUserRecordID(const std::optional<platform::ck::RecordID>& recordID,
                                  const std::optional<platform::ck::Error>& error);
    void processSubscriptionSave(const std::optional<platform::ck::Error>& error);
    // The turn-off: status off at once, the subscription's deletion asked for
    // and not awaited, tokens and journal cleared, state saved, one
    // "syncStatus". Local data stay.
    void stop();

    // Forgets all sync progress: tokens (in memory and stored, state saved)
    // and the whole journal. The user and the status stay. The journal's
    // result: one that failed keeps its rows.
    StoreResult resetCloudData();
    // SyncService::recoverStores: while sync is on, for a replaced journal
    // the need to journal the whole store is kept in the state (`cloud`
    // "storeUnjournalled", saved), then for any replaced store the tokens are
    // forgotten (state saved); a need kept now or by an earlier start has the
    // store marked and journalled (SWDataWrapper::journalWholeStore), and is
    // dropped once that succeeded. A failure is logged and returned. While
    // sync is off a kept need is dropped.
    [[nodiscard]] StoreResult recoverStores(ReplacedStores replaced);
    // A pass ended well: completes a turn-on (status on, preference 1) or a
    // turn-off (status off, preference 0, tokens forgotten in memory); the
    // state is saved. Any other status: nothing.
    void processSyncStatus();
    // Status turningOn becomes on on success, off on failure; turningOff
    // becomes off or on; then "syncStatus" without user info. Status off and
    // on: nothing, no post.
    void updateSyncStatus(bool success);
    // The end of the queue, once the last admitted pass has finished, with
    // its outcome: CloudError::CloudErrorNone settles a turn-on or turn-off
    // (processSyncStatus) and clears the push flag; any other outcome fails a
    // pending turn-on or turn-off (updateSyncStatus NO and "syncStatus"
    // {"error": YES}), and CloudError::CloudErrorUserDeletedZone posts "syncStop". Then
    // the status, the committed tokens and the time go into the state, which
    // is saved. A network failure flag left set asks the cloud again after a
    // pause.
    void processQueueEnd(CloudError outcome);

    // Journals every profile and custom rule of the store as a save, in one
    // journal transaction inside one profile-store turn (edits wait for it,
    // and from then on the front end journals them too); posts nothing. A
    // store that cannot be read or a journal that cannot be written fails it
    // and journals nothing.
    StoreResult createLocalData();
    // For a zone made anew after it went missing (the records went with it):
    // the journal holds the whole store as saves in place of the saves it
    // held, the deletions waiting to go up kept, in one journal transaction
    // inside one profile-store turn, and the change tokens are forgotten, so
    // that all of it goes up into the new zone. A failure leaves the journal
    // and the tokens as they were.
    StoreResult journalStoreForNewZone();
    // The database subscription of this installation, not yet saved.
    platform::ck::Subscription addDatabaseSubscription() const;

private:
    // Sync switched off for another account: status off, preference 0, saved,
    // "syncAccount".
    void switchOffForAccount();
    bool starting() const;
    void failStart();
    // turningOn becomes on or off, turningOff off or on; whether it was one
    // of them.
    bool stepSyncStatus(bool success);
    void clearFailureFlags();
    // The state's sync entries changed with the status and the tokens: the
    // state's lock, then the account's.
    template <typename Change> void changeSyncState(const Change& change);
    // The committed tokens forgotten, in memory and in the saved state.
    void forgetTokens();
    // `cloud` "storeUnjournalled" set or dropped, and saved when it changed.
    void keepStoreUnjournalled(bool unjournalled);
    // In one profile-store turn: every profile and custom rule of the store
    // as a save record, handed to `write` (the journal's transaction); a store
    // that cannot be read writes nothing.
    template <typename Write> StoreResult journalWholeStore(const Write& write);
    // While sync is on, arms the question whether the cloud answers again,
    // unless one is armed; each one armed waits longer than the one before.
    void recheckServer();
    // The armed question: unless sync went off or a returning network
    // settled it meanwhile, the user's record is fetched again.
    void askServer();
    void processServerAnswer(const std::optional<platform::ck::RecordID>& recordID,
                             const std::optional<platform::ck::Error>& error);

    AppState& m_appState;
    SWDataDatabase& m_database;
    SWCloudDatabase& m_cloudDatabase;
    SWDataWrapper& m_swDataWrapper;
    platform::ck::Container& m_container;
    CloudOperations& m_operations;
    SyncPassScheduler& m_scheduler;
    const OwnerGuard& m_guard;
    const SyncPoster& m_post;

    CloudFailureFlags m_failureFlags;
    std::atomic<bool> m_syncInitialized = false;
    std::atomic<bool> m_syncNotification = false;
    // Set once a turn-on has journalled the store; read with the status.
    std::atomic<bool> m_turnOnJournalled = false;
    std::atomic<std::int64_t> m_accountStatus = 0;
    std::atomic<SyncStatus> m_status;
    // The process started with a turn-on stored as under way: the previous
    // one ended before its first pass did. Taken by the first account check.
    std::atomic<bool> m_turnOnCutShort;

    mutable std::mutex m_mutex;
    SyncTokens m_committedTokens;

    mutable std::mutex m_recheckMutex;
    platform::ck::RetryPause m_recheckPause{kFirstRecheckSeconds, kLongestRecheckSeconds};
    std::optional<double> m_armedRecheck;
};

template <typename Change> void SyncAccount::changeSyncState(const Change& change)
{
    m_appState.update([&](AppStateData& data) {
        std::lock_guard lock(m_mutex);
        change(data);
    });
}

} // namespace qm
