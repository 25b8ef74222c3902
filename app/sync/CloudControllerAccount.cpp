// The account check and the network check.

#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "app/sync/CloudController.h"
#include "platform/GlobalQueue.h"

#include <mutex>

namespace qm {

using platform::ck::AccountStatus;

// The account check. The completion is wrapped by guarded, which passes it the controller, so the
// status is handled by processAccountStatus on the container's thread.
void CloudController::checkStatusNotification()
{
    m_container->accountStatus(guarded([](CloudController& controller, AccountStatus accountStatus,
                                          const std::optional<platform::ck::Error>& error) {
        controller.processAccountStatus(accountStatus, error);
    }));
}

void CloudController::processAccountStatus(AccountStatus accountStatus,
                                           const std::optional<platform::ck::Error>& error)
{
    // A failed status request changes nothing: neither the stored status nor the user's switch.
    if (error) {
        return;
    }
    // The status is stored before the switch is checked, so accountStatus() reports it even while
    // the user has sync off.
    m_accountStatus = static_cast<std::int64_t>(accountStatus);
    if (!checkCloudStatus()) {
        return;
    }
    // With sync on, any status other than available turns sync off. Only an available account goes
    // on to fetch the user's record ID.
    if (accountStatus != AccountStatus::available) {
        switchOffForAccount();
        return;
    }
    m_container->fetchUserRecordID(guarded([](CloudController& controller,
                                              const std::optional<platform::ck::RecordID>& recordID,
                                              const std::optional<platform::ck::Error>& error) {
        controller.processUserRecordID(recordID, error);
    }));
}

void CloudController::processUserRecordID(const std::optional<platform::ck::RecordID>& recordID,
                                          const std::optional<platform::ck::Error>& error)
{
    // Without an error but also without an ID, nothing is stored and no pass is requested, so
    // m_syncInitialized stays as it was.
    if (error || !recordID) {
        return;
    }
    m_syncInitialized = true;
    enum class User { stored, same, other };
    User user = User::same;
    // The stored ID is read, compared and, when absent, written inside one state change, so the
    // choice of case and the write see the same data. For example, with no ID stored the incoming
    // name is stored and the case is stored; with a different stored name it is other.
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
        // Only a newly stored ID needs saving. Each case except other asks for a pass with
        // "fetch".
        m_appState.saveData();
        post(notifications::kSyncPending, {{"fetch", true}});
        break;
    case User::same:
        // exchange(false) consumes the flag. Only the first same-user check after the sync
        // notification was set posts "syncActivity" and asks for a pass with "activity".
        if (m_syncNotification.exchange(false)) {
            post(notifications::kSyncActivity, {{"status", true}});
            post(notifications::kSyncPending, {{"fetch", true}, {"activity", true}});
        } else {
            post(notifications::kSyncPending, {{"fetch", true}});
        }
        break;
    case User::other:
        switchOffForAccount();
        break;
    }
}

void CloudController::switchOffForAccount()
{
    // The in-memory status, the switch and the stored status change together in one state change.
    // The state is then saved before "syncAccount" is posted, so observers read the switched-off
    // state.
    changeSyncState([this](AppStateData& data) {
        m_status = SyncStatus::off;
        cloud_state::setSyncSwitch(data, false);
        cloud_state::setStatus(data, SyncStatus::off);
    });
    m_appState.saveData();
    post(notifications::kSyncAccount);
}

void CloudController::networkChangedNotification(const platform::PlistDictionary& userInfo)
{
    const auto* value = userInfo.find("connection");
    // A missing or non-integer "connection" counts as no connection, as does 0.
    const bool connection = value && value->integerValue().value_or(0) != 0;
    platform::globalQueue().async(guarded(
        [connection](CloudController& controller) { controller.checkNetworkStatus(connection); }));
}

void CloudController::checkNetworkStatus(bool connection)
{
    // A lost connection, or sync switched off, changes nothing here. The failure flags are only
    // cleared when the network is back.
    if (!checkCloudStatus() || !connection) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // While passes are queued, only the return is noted. endPass calls this again with true
        // once the queue has drained.
        if (m_queueSize != 0) {
            m_networkReturned = true;
            return;
        }
    }
    // A pass is requested only for a reason: an earlier network or server failure, a waiting sync
    // notification, or local changes reported by checkLocalSync.
    if (!m_failureFlags.networkFailure && !m_failureFlags.serverFailure && !m_syncNotification &&
        !checkLocalSync()) {
        return;
    }
    // The failure flags are cleared before posting because pendingSyncNotification refuses a
    // request while either flag is set.
    m_failureFlags.serverFailure = false;
    m_failureFlags.networkFailure = false;
    m_syncNotification = false;
    post(notifications::kSyncPending, {{"fetch", true}});
}

} // namespace qm
