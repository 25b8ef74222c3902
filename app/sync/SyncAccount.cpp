// The account check, the network check, turning sync on and off, and the
// status transitions at the end of the queue.

#include "app/sync/SyncAccount.h"

#include "app/core/SyncService.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "platform/Clock.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"

namespace qm {

using platform::ck::AccountStatus;

// The status and tokens come from the stored app state. A stored turningOn means a turn-on that
// the last run did not finish, and processAccountStatus restarts or fails it.
SyncAccount::SyncAccount(Links links)
    : m_appState(links.appState)
    , m_database(links.database)
    , m_cloudDatabase(links.cloudDatabase)
    , m_swDataWrapper(links.swDataWrapper)
    , m_container(links.container)
    , m_operations(links.operations)
    , m_scheduler(links.scheduler)
    , m_guard(links.guard)
    , m_post(links.post)
    , m_status(
          links.appState.read([](const AppStateData& data) { return cloud_state::status(data); }))
    , m_turnOnCutShort(m_status == SyncStatus::turningOn)
    , m_committedTokens(
          links.appState.read([](const AppStateData& data) { return cloud_state::tokens(data); }))
{
}

bool SyncAccount::checkCloudStatus() const
{
    return m_appState.checkCloudStatus();
}

bool SyncAccount::journalsLocalChanges() const
{
    // During a turn-on, local edits are journalled only once createLocalData has journalled the
    // whole store; edits made before that are already in the whole-store journal.
    return checkCloudStatus() || (m_status == SyncStatus::turningOn && m_turnOnJournalled);
}

bool SyncAccount::checkLocalSync()
{
    // A journal that cannot be counted may hold changes: the pass's own
    // reads of it then fail the pass rather than leave them unsent.
    const auto waiting = [](std::optional<std::int64_t> count) { return !count || *count > 0; };
    // If the profile journal is waiting, the rule journal is not counted.
    return waiting(m_cloudDatabase.getBlockerProfileRecordsCount()) ||
           waiting(m_cloudDatabase.getCustomRuleRecordsCount());
}

bool SyncAccount::admitsPasses() const
{
    // Passes run while sync is on or a turn-on or turn-off is pending, and then only with an
    // available account and neither failure flag raised.
    if (!checkCloudStatus() && !isPending(m_status)) {
        return false;
    }
    return m_accountStatus == static_cast<std::int64_t>(AccountStatus::available) &&
           !m_failureFlags.networkFailure && !m_failureFlags.serverFailure;
}

CloudError SyncAccount::classifyAndRaiseFlags(const platform::ck::Error& error)
{
    // The flags raised here are the ones admitsPasses and checkNetworkStatus read.
    return qm::classifyAndRaiseFlags(error, m_failureFlags);
}

CloudError SyncAccount::classifyUploadAndRaiseFlags(const platform::ck::Error& error)
{
    return qm::classifyUploadAndRaiseFlags(error, m_failureFlags);
}

void SyncAccount::clearFailureFlags()
{
    m_failureFlags.serverFailure = false;
    m_failureFlags.networkFailure = false;
}

SyncTokens SyncAccount::committedTokens() const
{
    // m_mutex guards the tokens against commitTokens, forgetTokens and the status changes that
    // take it.
    std::lock_guard lock(m_mutex);
    return m_committedTokens;
}

void SyncAccount::commitTokens(const SyncTokens& tokens)
{
    std::lock_guard lock(m_mutex);
    m_committedTokens = tokens;
}

void SyncAccount::checkAccount()
{
    // The guard drops the answer if this object is gone by the time it arrives.
    m_container.accountStatus(m_guard(
        [this](AccountStatus accountStatus, const std::optional<platform::ck::Error>& error) {
            processAccountStatus(accountStatus, error);
        }));
}

void SyncAccount::processAccountStatus(AccountStatus accountStatus,
                                       const std::optional<platform::ck::Error>& error)
{
    // An error keeps the previous account status and does nothing else.
    if (error) {
        return;
    }
    m_accountStatus = static_cast<std::int64_t>(accountStatus);
    // exchange(false) makes sure a cut-short turn-on is taken up only once, by the first answer
    // that has no error.
    if (m_turnOnCutShort.exchange(false)) {
        // The journal and the cloud may hold any part of it: it starts over.
        if (accountStatus == AccountStatus::available) {
            start();
        } else {
            failStart();
        }
        return;
    }
    // While sync is off, the answer only records the account status.
    if (!checkCloudStatus()) {
        return;
    }
    if (accountStatus != AccountStatus::available) {
        switchOffForAccount();
        return;
    }
    // The user record is fetched so that processUserRecordID can compare it with the stored user.
    m_container.fetchUserRecordID(
        m_guard([this](const std::optional<platform::ck::RecordID>& recordID,
                       const std::optional<platform::ck::Error>& lookupError) {
            processUserRecordID(recordID, lookupError);
        }));
}

void SyncAccount::processUserRecordID(const std::optional<platform::ck::RecordID>& recordID,
                                      const std::optional<platform::ck::Error>& error)
{
    // Only an unreachable server arms a recheck; any other error, or an answer with no record, is
    // dropped.
    if (error || !recordID) {
        if (error && error->unreachable()) {
            recheckServer();
        }
        return;
    }
    // Once this is set, askServer asks again only after a network failure.
    m_syncInitialized = true;
    enum class User { stored, same, other };
    User user = User::same;
    // There are three cases: no stored user stores this one; the same user fetches; a different
    // user switches sync off.
    changeSyncState([&](AppStateData& data) {
        const auto stored = cloud_state::userID(data);
        if (!stored) {
            cloud_state::setUserID(data, recordID->recordName);
            user = User::stored;
        } else if (*stored != recordID->recordName) {
            user = User::other;
        }
    });
    switch (user) {
    case User::stored:
        m_appState.saveData();
        m_post(notifications::kSyncPending, {{"fetch", true}});
        break;
    case User::same:
        // exchange clears the flag, so the activity notices are posted only once.
        if (m_syncNotification.exchange(false)) {
            m_post(notifications::kSyncActivity, {{"status", true}});
            m_post(notifications::kSyncPending, {{"fetch", true}, {"activity", true}});
        } else {
            m_post(notifications::kSyncPending, {{"fetch", true}});
        }
        break;
    case User::other:
        switchOffForAccount();
        break;
    }
}

void SyncAccount::switchOffForAccount()
{
    changeSyncState([this](AppStateData& data) {
        m_status = SyncStatus::off;
        cloud_state::setSyncSwitch(data, false);
        cloud_state::setStatus(data, SyncStatus::off);
    });
    m_appState.saveData();
    m_post(notifications::kSyncAccount);
}

void SyncAccount::checkNetworkStatus(bool connection)
{
    // Nothing happens while sync is off, without a connection, or while the scheduler defers.
    // After that, a pass is posted only if a failure flag, a pending notice or a waiting journal
    // gives it something to do.
    if (!checkCloudStatus() || !connection || m_scheduler.deferNetworkCheck()) {
        return;
    }
    if (!m_failureFlags.networkFailure && !m_failureFlags.serverFailure && !m_syncNotification &&
        !checkLocalSync()) {
        return;
    }
    // The flags are cleared before posting so that admitsPasses lets the pass run.
    clearFailureFlags();
    m_syncNotification = false;
    m_post(notifications::kSyncPending, {{"fetch", true}});
}

std::optional<double> SyncAccount::serverRecheckPause() const
{
    // Returns the pause of the recheck that is armed, or nothing when none is.
    std::lock_guard lock(m_recheckMutex);
    return m_armedRecheck;
}

void SyncAccount::recheckServer()
{
    if (!checkCloudStatus()) {
        return;
    }
    std::lock_guard lock(m_recheckMutex);
    // Only one recheck is armed at a time.
    if (m_armedRecheck) {
        return;
    }
    // On the clock before it is seen armed; the question runs later, on
    // another thread, so the lock held here is never waited for by it.
    const double pause = m_recheckPause.next();
    platform::after(pause, platform::globalQueue(), m_guard([this] { askServer(); }));
    m_armedRecheck = pause;
}

void SyncAccount::askServer()
{
    {
        std::lock_guard lock(m_recheckMutex);
        // The recheck is disarmed first, so that a failed answer can arm the next one.
        m_armedRecheck.reset();
    }
    // The server is asked only while sync is on, and only after a network failure or before any
    // user record has been seen.
    if (!checkCloudStatus() || (!m_failureFlags.networkFailure && m_syncInitialized)) {
        return;
    }
    m_container.fetchUserRecordID(
        m_guard([this](const std::optional<platform::ck::RecordID>& recordID,
                       const std::optional<platform::ck::Error>& error) {
            processServerAnswer(recordID, error);
        }));
}

void SyncAccount::processServerAnswer(const std::optional<platform::ck::RecordID>& recordID,
                                      const std::optional<platform::ck::Error>& error)
{
    if (!error && recordID) {
        // As a returning network does: the pass the flags held back runs now.
        clearFailureFlags();
    }
    processUserRecordID(recordID, error);
}

void SyncAccount::start()
{
    // Clears any cut-short turn-on left from the last run and the failure flags, so the start's
    // own operations are not held back.
    m_turnOnCutShort = false;
    clearFailureFlags();
    // Stored at once, so that a turn-on the program's end cuts short is
    // taken up at the next start.
    changeSyncState([this](AppStateData& data) {
        m_turnOnJournalled = false;
        m_status = SyncStatus::turningOn;
        cloud_state::setStatus(data, SyncStatus::turningOn);
    });
    m_appState.saveData();
    // The chain runs zone save, then user record, then subscription, then journal, then fetch.
    // Each step checks starting(), so a failure or stop in between ends the chain.
    m_operations.modifyZones({platform::ck::RecordZone{m_operations.dataRecordZoneID()}}, {},
                             m_guard([this](const std::optional<platform::ck::Error>& error) {
                                 processZoneSave(error);
                             }));
}

void SyncAccount::processZoneSave(const std::optional<platform::ck::Error>& error)
{
    if (!starting()) {
        return;
    }
    if (error) {
        failStart();
        return;
    }
    m_container.fetchUserRecordID(
        m_guard([this](const std::optional<platform::ck::RecordID>& recordID,
                       const std::optional<platform::ck::Error>& lookupError) {
            processStartUserRecordID(recordID, lookupError);
        }));
}

void SyncAccount::processStartUserRecordID(const std::optional<platform::ck::RecordID>& recordID,
                                           const std::optional<platform::ck::Error>& error)
{
    if (!starting()) {
        return;
    }
    if (error || !recordID) {
        failStart();
        return;
    }
    m_syncInitialized = true;
    // A turn-on stores the current user unconditionally, replacing any user stored before.
    changeSyncState(
        [&](AppStateData& data) { cloud_state::setUserID(data, recordID->recordName); });
    m_appState.saveData();
    m_operations.modifySubscriptions(
        {addDatabaseSubscription()}, {},
        m_guard([this](const std::optional<platform::ck::Error>& saveError) {
            processSubscriptionSave(saveError);
        }));
}

void SyncAccount::processSubscriptionSave(const std::optional<platform::ck::Error>& error)
{
    if (!starting()) {
        return;
    }
    // A conflict error means the subscription already exists and the start goes on; any other
    // error fails it. The classification also raises the failure flags.
    if (error && classifyAndRaiseFlags(*error) != CloudError::CloudErrorConflict) {
        failStart();
        return;
    }
    // The journal is cleared and the tokens forgotten before the whole store is journalled; a
    // failure in either step fails the start.
    auto journalled = resetCloudData();
    if (journalled) {
        journalled = createLocalData();
    }
    if (!journalled) {
        platform::generalLog().error("Sync: the local data could not be journalled: " +
                                     journalled.message());
        failStart();
        return;
    }
    // The status stays turningOn until the fetch pass ends in processQueueEnd.
    m_post(notifications::kSyncPending, {{"fetch", true}});
}

bool SyncAccount::starting() const
{
    return m_status == SyncStatus::turningOn;
}

void SyncAccount::failStart()
{
    bool failed = false;
    changeSyncState([&](AppStateData& data) {
        // This only acts during a turn-on, so a repeated failure or a stop in between posts
        // nothing.
        if (m_status == SyncStatus::turningOn) {
            m_status = SyncStatus::off;
            cloud_state::setStatus(data, SyncStatus::off);
            failed = true;
        }
    });
    if (failed) {
        m_appState.saveData();
        m_post(notifications::kSyncStatus, {{"error", true}});
    }
}

void SyncAccount::stop()
{
    clearFailureFlags();
    {
        std::lock_guard lock(m_mutex);
        m_status = SyncStatus::turningOff;
    }
    // Nobody waits for the deletion: a subscription left behind only pushes
    // to a device that no longer listens.
    m_operations.modifySubscriptions({}, {addDatabaseSubscription().subscriptionID},
                                     [](const auto&) {});
    // The switch and status are saved by forgetTokens inside resetCloudData, which calls saveData.
    changeSyncState([this](AppStateData& data) {
        m_status = SyncStatus::off;
        cloud_state::setSyncSwitch(data, false);
        cloud_state::setStatus(data, SyncStatus::off);
    });
    // Rows left behind are not sent while sync is off, and the next turn-on
    // clears the journal again before it goes on.
    if (const auto reset = resetCloudData(); !reset) {
        platform::generalLog().error("Sync: the journal could not be cleared: " + reset.message());
    }
    m_post(notifications::kSyncStatus);
}

StoreResult SyncAccount::resetCloudData()
{
    // The tokens are forgotten and saved before the journal is removed, so a failed removal still
    // leaves no tokens stored.
    forgetTokens();
    return m_swDataWrapper.removeAllDetails();
}

void SyncAccount::forgetTokens()
{
    changeSyncState([this](AppStateData& data) {
        m_committedTokens = SyncTokens();
        cloud_state::setTokens(data, m_committedTokens);
    });
    m_appState.saveData();
}

void SyncAccount::keepStoreUnjournalled(bool unjournalled)
{
    const bool changed = m_appState.update([unjournalled](AppStateData& data) {
        // Saves only when the flag actually flips.
        if (cloud_state::storeUnjournalled(data) == unjournalled) {
            return false;
        }
        cloud_state::setStoreUnjournalled(data, unjournalled);
        return true;
    });
    if (changed) {
        m_appState.saveData();
    }
}

StoreResult SyncAccount::recoverStores(ReplacedStores replaced)
{
    if (!checkCloudStatus()) {
        // While sync is off, the flag is cleared and nothing is journalled.
        keepStoreUnjournalled(false);
        return {};
    }
    if (replaced.journal) {
        // Saved before the tokens go: a start that ends before the store is
        // journalled leaves the need to the next one.
        keepStoreUnjournalled(true);
    }
    // A replaced profile store or journal makes the stored tokens no longer match it, so they are
    // forgotten.
    if (replaced.profileStore || replaced.journal) {
        forgetTokens();
    }
    // The flag may still be set by an earlier call whose journalling failed; each call retries
    // until one succeeds.
    if (!m_appState.read(
            [](const AppStateData& data) { return cloud_state::storeUnjournalled(data); })) {
        return {};
    }
    auto journalled = m_swDataWrapper.journalWholeStore();
    if (!journalled) {
        platform::generalLog().error("Sync: the local data could not be journalled again: " +
                                     journalled.message());
        return journalled;
    }
    keepStoreUnjournalled(false);
    return journalled;
}

bool SyncAccount::stepSyncStatus(bool success)
{
    std::lock_guard lock(m_mutex);
    // turningOn ends on when it succeeds and off when it fails; turningOff ends off when it
    // succeeds and on when it fails. A settled status is left unchanged and returns false. Nothing
    // is stored here.
    switch (m_status.load()) {
    case SyncStatus::turningOn:
        m_status = success ? SyncStatus::on : SyncStatus::off;
        return true;
    case SyncStatus::turningOff:
        m_status = success ? SyncStatus::off : SyncStatus::on;
        return true;
    default:
        return false;
    }
}

void SyncAccount::updateSyncStatus(bool success)
{
    if (stepSyncStatus(success)) {
        m_post(notifications::kSyncStatus);
    }
}

void SyncAccount::processSyncStatus()
{
    bool settled = false;
    changeSyncState([&](AppStateData& data) {
        const auto status = m_status.load();
        if (!isPending(status)) {
            return;
        }
        // A turn-off that settles also drops the committed tokens.
        const bool on = status == SyncStatus::turningOn;
        m_status = on ? SyncStatus::on : SyncStatus::off;
        cloud_state::setSyncSwitch(data, on);
        cloud_state::setStatus(data, m_status);
        if (!on) {
            m_committedTokens = SyncTokens();
        }
        settled = true;
    });
    if (settled) {
        m_appState.saveData();
        m_post(notifications::kSyncStatus);
    }
}

void SyncAccount::processQueueEnd(CloudError outcome)
{
    // A clean end settles a pending status and clears the pending notice.
    if (outcome == CloudError::CloudErrorNone) {
        processSyncStatus();
        m_syncNotification = false;
    } else {
        // Whatever went wrong, a pending turn-on or turn-off ends: a status
        // left at turningOn would keep the user's edits from the journal for good.
        if (stepSyncStatus(false)) {
            m_post(notifications::kSyncStatus);
            m_post(notifications::kSyncStatus, {{"error", true}});
        }
        if (outcome == CloudError::CloudErrorUserDeletedZone) {
            m_post(notifications::kSyncStop);
        }
    }
    // The status, tokens and timestamp are stored after every queue end, whether it succeeded or
    // failed.
    changeSyncState([this](AppStateData& data) {
        // A failed turn-on or turn-off is stored with what it came to.
        cloud_state::setStatus(data, m_status);
        cloud_state::setTokens(data, m_committedTokens);
        cloud_state::setTimestamp(data, platform::currentTimestamp());
    });
    m_appState.saveData();
    if (m_failureFlags.networkFailure) {
        // Nothing else may come to clear it: the machine's network may never
        // change while a server goes away and comes back.
        recheckServer();
    } else if (outcome == CloudError::CloudErrorNone) {
        // A clean end without a network failure starts the recheck pauses over.
        std::lock_guard lock(m_recheckMutex);
        m_recheckPause.reset();
    }
}

platform::ck::Subscription SyncAccount::addDatabaseSubscription() const
{
    const auto identifier =
        m_appState.read([](const AppStateData& data) { return data.identifier; });
    // A silent push: it only says that something changed.
    return platform::ck::Subscription{std::string(kSubscriptionPrefix) + identifier,
                                      platform::ck::NotificationInfo{true, ""}};
}

template <typename Write> StoreResult SyncAccount::journalWholeStore(const Write& write)
{
    // The profile store's turn keeps the user's edits out while the store is
    // read and journalled; an edit after it finds the journal switch set.
    return m_database.queue().sync([&] {
        // If either list cannot be read, the result is a read failure and nothing is written.
        // Every item is otherwise journalled as a save.
        const auto profiles = m_database.getBlockerProfilesInTurn();
        const auto rules = m_database.getCustomRulesInTurn();
        if (!profiles || !rules) {
            return StoreResult::readFailed();
        }
        std::vector<BlockerProfileRecordPtr> profileRecords;
        for (const auto& profile : *profiles) {
            profileRecords.push_back(
                std::make_shared<BlockerProfileRecord>(*profile, SyncRecordOperation::save));
        }
        std::vector<CustomRuleRecordPtr> ruleRecords;
        for (const auto& rule : *rules) {
            ruleRecords.push_back(
                std::make_shared<CustomRuleRecord>(*rule, SyncRecordOperation::save));
        }
        return write(profileRecords, ruleRecords);
    });
}

StoreResult SyncAccount::createLocalData()
{
    return journalWholeStore([this](const std::vector<BlockerProfileRecordPtr>& profileRecords,
                                    const std::vector<CustomRuleRecordPtr>& ruleRecords) {
        auto journalled = m_swDataWrapper.addRecordsDetails(profileRecords, ruleRecords);
        // Set only on success, which lets journalsLocalChanges accept edits during a turn-on from
        // this point.
        if (journalled) {
            m_turnOnJournalled = true;
        }
        return journalled;
    });
}

StoreResult SyncAccount::journalStoreForNewZone()
{
    auto journalled =
        journalWholeStore([this](const std::vector<BlockerProfileRecordPtr>& profileRecords,
                                 const std::vector<CustomRuleRecordPtr>& ruleRecords) {
            return m_swDataWrapper.replaceAllDetails(profileRecords, ruleRecords);
        });
    // The tokens are forgotten only after the journal has been replaced.
    if (journalled) {
        forgetTokens();
    }
    return journalled;
}

} // namespace qm
