// Turning sync on and off, and the status transitions at the end of the queue.

#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "app/sync/CloudController.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace qm {

// Starts the turn-on chain: a zone save, then processZoneSave, processStartUserRecordID and
// processSubscriptionSave, each handing on to the next through a guarded completion. An error at
// any stage goes to failStart.
void CloudController::startSyncNotification()
{
    m_failureFlags.serverFailure = false;
    m_failureFlags.networkFailure = false;
    {
        std::lock_guard lock(m_mutex);
        // Set under m_mutex together with the status, the same lock stepSyncStatus takes.
        m_turnOnJournalled = false;
        m_status = SyncStatus::turningOn;
    }
    modifyZones(
        {platform::ck::RecordZone{m_dataRecordZoneID}}, {},
        guarded([](CloudController& controller, const std::optional<platform::ck::Error>& error) {
            controller.processZoneSave(error);
        }));
}

void CloudController::processZoneSave(const std::optional<platform::ck::Error>& error)
{
    // Every stage checks the status again. If a stop or a failure has moved it away from turning
    // on, the rest of the chain is dropped.
    if (!starting()) {
        return;
    }
    if (error) {
        failStart();
        return;
    }
    m_container->fetchUserRecordID(guarded([](CloudController& controller,
                                              const std::optional<platform::ck::RecordID>& recordID,
                                              const std::optional<platform::ck::Error>& error) {
        controller.processStartUserRecordID(recordID, error);
    }));
}

void CloudController::processStartUserRecordID(
    const std::optional<platform::ck::RecordID>& recordID,
    const std::optional<platform::ck::Error>& error)
{
    if (!starting()) {
        return;
    }
    if (error || !recordID) {
        failStart();
        return;
    }
    // The user ID is written and saved before the subscription is requested, so it is persisted
    // even if the later stages fail.
    m_syncInitialized = true;
    changeSyncState(
        [&](AppStateData& data) { cloud_state::setUserID(data, recordID->recordName); });
    m_appState.saveData();
    modifySubscriptions(
        {addDatabaseSubscription()}, {},
        guarded([](CloudController& controller, const std::optional<platform::ck::Error>& error) {
            controller.processSubscriptionSave(error);
        }));
}

void CloudController::processSubscriptionSave(const std::optional<platform::ck::Error>& error)
{
    if (!starting()) {
        return;
    }
    // Some items failing counts as success.
    if (error && getCloudError(*error) != CloudError::conflict) {
        failStart();
        return;
    }
    // Tokens and journal are cleared first, then local data is recreated. Only after that does a
    // pending sync with a fetch get posted.
    resetCloudData();
    createLocalData(guarded([](CloudController& controller) {
        controller.post(notifications::kSyncPending, {{"fetch", true}});
    }));
}

bool CloudController::starting() const
{
    return m_status == SyncStatus::turningOn;
}

void CloudController::failStart()
{
    auto turningOn = SyncStatus::turningOn;
    // The compare-exchange moves the status to off only if it is still turning on. So only the
    // first failing stage posts the error, and a stop that has already changed the status posts
    // nothing.
    if (m_status.compare_exchange_strong(turningOn, SyncStatus::off)) {
        post(notifications::kSyncStatus, {{"error", true}});
    }
}

void CloudController::stopSyncNotification()
{
    m_failureFlags.serverFailure = false;
    m_failureFlags.networkFailure = false;
    // Turning off is set first, then settled to off inside changeSyncState, along with the switch
    // and the stored status.
    m_status = SyncStatus::turningOff;
    // Nobody waits for the deletion: a subscription left behind only pushes
    // to a device that no longer listens.
    modifySubscriptions({}, {addDatabaseSubscription().subscriptionID}, [](const auto&) {});
    changeSyncState([this](AppStateData& data) {
        m_status = SyncStatus::off;
        cloud_state::setSyncSwitch(data, false);
        cloud_state::setStatus(data, SyncStatus::off);
    });
    resetCloudData();
    post(notifications::kSyncStatus);
}

void CloudController::resetCloudData()
{
    changeSyncState([this](AppStateData& data) {
        m_committedTokens = SyncTokens();
        cloud_state::setTokens(data, m_committedTokens);
    });
    m_appState.saveData();
    // A journal that cannot be cleared is only logged; the tokens are already reset and saved at
    // this point.
    if (const auto removed = m_swDataWrapper.removeAllDetails(); !removed) {
        platform::generalLog().error("Sync: the journal could not be cleared: " +
                                     removed.message());
    }
}

bool CloudController::stepSyncStatus(bool success)
{
    std::lock_guard lock(m_mutex);
    switch (m_status.load()) {
    case SyncStatus::turningOn:
        // With success false, a turn-on falls back to off and a turn-off falls back to on.
        m_status = success ? SyncStatus::on : SyncStatus::off;
        return true;
    case SyncStatus::turningOff:
        m_status = success ? SyncStatus::off : SyncStatus::on;
        return true;
    // On and off are left as they are. The false result keeps updateSyncStatus and processQueueEnd
    // from posting.
    default:
        return false;
    }
}

void CloudController::updateSyncStatus(bool success)
{
    if (stepSyncStatus(success)) {
        post(notifications::kSyncStatus);
    }
}

void CloudController::processSyncStatus()
{
    bool settled = false;
    changeSyncState([&](AppStateData& data) {
        const auto status = m_status.load();
        // Nothing is pending, so settled stays false and nothing is saved or posted.
        if (!isPending(status)) {
            return;
        }
        const bool on = status == SyncStatus::turningOn;
        m_status = on ? SyncStatus::on : SyncStatus::off;
        cloud_state::setSyncSwitch(data, on);
        cloud_state::setStatus(data, m_status);
        if (!on) {
            // Only the in-memory tokens are cleared here; processQueueEnd writes m_committedTokens
            // into the state right after this call.
            m_committedTokens = SyncTokens();
        }
        settled = true;
    });
    if (settled) {
        m_appState.saveData();
        post(notifications::kSyncStatus);
    }
}

void CloudController::processQueueEnd(CloudError outcome)
{
    if (outcome == CloudError::none) {
        processSyncStatus();
        m_syncNotification = false;
    } else {
        // Whatever went wrong, a pending turn-on or turn-off ends: a status
        // left at 3 would keep the user's edits from the journal for good.
        if (stepSyncStatus(false)) {
            post(notifications::kSyncStatus);
            post(notifications::kSyncStatus, {{"error", true}});
        }
        if (outcome == CloudError::userDeletedZone) {
            post(notifications::kSyncStop);
        }
    }
    // Runs on success and on failure alike, storing whatever tokens are committed in memory along
    // with the current time.
    changeSyncState([this](AppStateData& data) {
        cloud_state::setTokens(data, m_committedTokens);
        cloud_state::setTimestamp(data, platform::currentTimestamp());
    });
    m_appState.saveData();
    // The conflict count starts again from zero for the next queue.
    m_conflictCounter = 0;
}

} // namespace qm
