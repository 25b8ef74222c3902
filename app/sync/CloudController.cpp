// The controller's making, observers, shared fields and queue.

#include "app/sync/CloudController.h"

#include "app/core/AppNotifications.h"
#include "app/state/AppState.h"
#include "platform/Bundle.h"
#include "platform/NoDestructor.h"
#include "platform/cloudkit/postgres/CloudBackendChoice.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"

namespace qm {

CloudController& CloudController::sharedInstance()
{
    static platform::NoDestructor<std::shared_ptr<CloudController>> instance(make({
        AppState::sharedInstance(),
        SWDataDatabase::sharedInstance(),
        SWSearchDatabase::sharedInstance(),
        SWCloudDatabase::sharedInstance(),
        std::make_unique<platform::ck::Container>(
            std::string(platform::Bundle::kCloudContainerIdentifier),
            platform::ck::openCloudBackend()),
        platform::defaultCenter(),
    }));
    return *instance.get();
}

std::shared_ptr<CloudController> CloudController::make(Parts parts)
{
    std::shared_ptr<CloudController> controller(new CloudController(std::move(parts)));
    controller->addObservers();
    return controller;
}

CloudController::CloudController(Parts parts)
    : m_appState(parts.appState)
    , m_database(parts.database)
    , m_cloudDatabase(parts.cloudDatabase)
    , m_center(parts.center)
    , m_container(std::move(parts.container))
    , m_dataRecordZoneID{std::string(kDataZoneName)}
    , m_dataWrapper(parts.appState, parts.database, parts.searchDatabase, parts.cloudDatabase,
                    parts.center)
    , m_journalSwitch(*this)
    , m_swDataWrapper(m_journalSwitch, parts.database, parts.cloudDatabase, parts.searchDatabase)
    , m_status(
          parts.appState.read([](const AppStateData& data) { return cloud_state::status(data); }))
    , m_committedTokens(
          parts.appState.read([](const AppStateData& data) { return cloud_state::tokens(data); }))
{
}

CloudController::~CloudController()
{
    removeObservers();
}

void CloudController::addObservers()
{
    const auto observe = [this](std::string_view name, platform::NotificationSender sender,
                                auto handler) {
        m_observations.push_back(m_center.addObserver(
            std::string(name), sender,
            guarded([handler](CloudController& controller, const platform::Notification& posted) {
                handler(controller, posted.userInfo);
            })));
    };
    const auto checkStatus = [](CloudController& controller, const platform::PlistDictionary&) {
        controller.checkStatusNotification();
    };
    observe(platform::ck::kAccountChangedNotification, m_container.get(), checkStatus);
    observe(notifications::kSyncCheck, nullptr, checkStatus);
    observe(notifications::kSyncStart, nullptr,
            [](CloudController& controller, const platform::PlistDictionary&) {
                controller.startSyncNotification();
            });
    observe(notifications::kSyncStop, nullptr,
            [](CloudController& controller, const platform::PlistDictionary&) {
                controller.stopSyncNotification();
            });
    observe(notifications::kSyncPending, nullptr,
            [](CloudController& controller, const platform::PlistDictionary& userInfo) {
                controller.pendingSyncNotification(userInfo);
            });
    observe(notifications::kNetworkChanged, nullptr,
            [](CloudController& controller, const platform::PlistDictionary& userInfo) {
                controller.networkChangedNotification(userInfo);
            });
}

void CloudController::removeObservers()
{
    m_observations.clear();
}

void CloudController::setSyncNotification(bool syncNotification)
{
    m_syncNotification = syncNotification;
}

SyncStatus CloudController::status() const
{
    return m_status;
}

std::int64_t CloudController::accountStatus() const
{
    return m_accountStatus;
}

bool CloudController::checkCloudStatus() const
{
    return m_appState.checkCloudStatus();
}

bool CloudController::journalsLocalChanges() const
{
    return checkCloudStatus() || (m_status == SyncStatus::turningOn && m_turnOnJournalled);
}

bool CloudController::checkLocalSync()
{
    // A journal that cannot be counted may hold changes: the pass's own
    // reads of it then fail the pass rather than leave them unsent.
    const auto waiting = [](std::optional<std::int64_t> count) { return !count || *count > 0; };
    return waiting(m_cloudDatabase.getBlockerProfileRecordsCount()) ||
           waiting(m_cloudDatabase.getCustomRuleRecordsCount());
}

CloudError CloudController::getCloudError(const platform::ck::Error& error)
{
    return qm::getCloudError(error, m_failureFlags);
}

bool CloudController::enterQueue()
{
    std::lock_guard lock(m_mutex);
    if (m_queueSize >= kQueueLimit) {
        return false;
    }
    ++m_queueSize;
    return true;
}

std::int64_t CloudController::leaveQueue()
{
    std::lock_guard lock(m_mutex);
    m_queueSize = m_queueSize > 0 ? m_queueSize - 1 : 0;
    return m_queueSize;
}

std::int64_t CloudController::queueSize() const
{
    std::lock_guard lock(m_mutex);
    return m_queueSize;
}

SyncTokens CloudController::committedTokens() const
{
    std::lock_guard lock(m_mutex);
    return m_committedTokens;
}

void CloudController::commitTokens(const SyncTokens& tokens)
{
    std::lock_guard lock(m_mutex);
    m_committedTokens = tokens;
}

void CloudController::post(std::string_view name, platform::PlistDictionary userInfo)
{
    m_center.post(std::string(name), this, std::move(userInfo));
}

} // namespace qm
