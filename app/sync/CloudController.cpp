// The controller's making, its wiring and its notification handlers.

#include "app/sync/CloudController.h"

#include "app/core/AppNotifications.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "platform/Bundle.h"
#include "platform/GlobalQueue.h"
#include "platform/NoDestructor.h"
#include "platform/cloudkit/postgres/CloudBackendChoice.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"

namespace qm {

// Built once on first call from the shared state, databases and notification center, with a
// container for the bundle's cloud identifier. Later calls return the same controller.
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
    // Created with new and then shared, so the guard can be bound to the owning pointer before any
    // observer is added.
    std::shared_ptr<CloudController> controller(new CloudController(std::move(parts)));
    // Binding precedes addObservers(), because every observer callback is wrapped by m_guard.
    controller->m_guard.bind(controller);
    controller->addObservers();
    return controller;
}

// Several initializers use members built before them: m_operations uses *m_container,
// m_swDataWrapper uses m_journalSwitch, m_account uses m_syncQueue and m_operations, and m_runner
// uses m_account. The members' declaration order must keep these first.
CloudController::CloudController(Parts parts)
    : m_center(parts.center)
    , m_post(parts.center, this)
    , m_container(std::move(parts.container))
    , m_operations(*m_container, platform::ck::RecordZoneID{std::string(kDataZoneName)})
    , m_dataWrapper(parts.appState, parts.database, parts.searchDatabase, parts.cloudDatabase,
                    parts.center)
    , m_journalSwitch(*this)
    , m_swDataWrapper(m_journalSwitch, parts.database, parts.cloudDatabase, parts.searchDatabase)
    , m_syncQueue(m_guard, schedulerHooks())
    , m_account({parts.appState, parts.database, parts.cloudDatabase, m_swDataWrapper, *m_container,
                 m_operations, m_syncQueue, m_guard, m_post})
    , m_runner({parts.appState, parts.database, parts.cloudDatabase, m_swDataWrapper, m_dataWrapper,
                m_operations, m_account, m_syncQueue, m_guard, m_post, std::move(parts.check)})
{
}

CloudController::~CloudController()
{
    removeObservers();
}

SyncPassScheduler::Hooks CloudController::schedulerHooks()
{
    // Called only once the controller is made: the members they reach exist.
    return {
        [this](const SyncPassPtr& pass) { m_runner.runPass(pass); },
        [this](const SyncPassContext& pass) {
            // Tokens are committed only after a pass without error, so a failed pass leaves the
            // saved change tokens as they were.
            if (pass.outcome == CloudError::CloudErrorNone) {
                m_account.commitTokens({pass.currentDatabaseToken, pass.currentDataZoneToken});
            }
        },
        [this](const SyncPassContext& pass, SyncPassScheduler::PassEnd end) {
            passEnded(pass, end);
        },
    };
}

void CloudController::passEnded(const SyncPassContext& pass, SyncPassScheduler::PassEnd end)
{
    // Account processing, the conflict-counter restart and the report of refused records all wait
    // until the queue has no more passes.
    if (end.queueEmptied) {
        m_account.processQueueEnd(pass.outcome);
        m_runner.restartConflictCounter();
        m_runner.tellRefusedRecords();
    }
    if (pass.activity || end.queueEmptied) {
        // The sync-activity notification reports false when a pass had activity or the queue
        // emptied.
        m_post(notifications::kSyncActivity, {{"status", false}});
    }
    // Before the queue is seen idle: its pass follows at once.
    if (end.networkReturned) {
        m_account.checkNetworkStatus(true);
    }
}

void CloudController::addObservers()
{
    // Each observation is kept in m_observations. Clearing that vector, as removeObservers() does,
    // ends all of them. Every handler runs through m_guard with the notification's userInfo.
    const auto observe = [this](std::string_view name, platform::NotificationSender sender,
                                auto handler) {
        m_observations.push_back(
            m_center.addObserver(std::string(name), sender,
                                 m_guard([this, handler](const platform::Notification& posted) {
                                     handler(*this, posted.userInfo);
                                 })));
    };
    const auto checkStatus = [](CloudController& controller, const platform::PlistDictionary&) {
        controller.checkStatusNotification();
    };
    // Account changes are taken only from this controller's container. Every other notification is
    // taken from any sender.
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
    m_account.setSyncNotification(syncNotification);
}

StoreResult CloudController::recoverStores(ReplacedStores replaced)
{
    return m_account.recoverStores(replaced);
}

SyncStatus CloudController::status() const
{
    return m_account.status();
}

std::int64_t CloudController::accountStatus() const
{
    return m_account.accountStatus();
}

bool CloudController::journalsLocalChanges() const
{
    return m_account.journalsLocalChanges();
}

void CloudController::stopPasses()
{
    m_syncQueue.stop();
}

bool CloudController::checkCloudStatus() const
{
    return m_account.checkCloudStatus();
}

bool CloudController::networkFailure() const
{
    return m_account.networkFailure();
}

bool CloudController::syncIdle() const
{
    return m_syncQueue.syncIdle();
}

std::int64_t CloudController::passesRun() const
{
    return m_syncQueue.passesRun();
}

double CloudController::delaySeconds() const
{
    return m_syncQueue.delaySeconds();
}

void CloudController::checkStatusNotification()
{
    m_account.checkAccount();
}

void CloudController::networkChangedNotification(const platform::PlistDictionary& userInfo)
{
    const auto* value = userInfo.find("connection");
    // A missing or non-integer "connection" counts as no connection.
    const bool connection = value && value->integerValue().value_or(0) != 0;
    // The network check runs on the global queue rather than the posting thread, through the
    // guard.
    platform::globalQueue().async(
        m_guard([this, connection] { m_account.checkNetworkStatus(connection); }));
}

void CloudController::startSyncNotification()
{
    m_account.start();
}

void CloudController::stopSyncNotification()
{
    m_account.stop();
}

void CloudController::pendingSyncNotification(const platform::PlistDictionary& userInfo)
{
    // Pending work is offered to the queue only while the account admits passes. Otherwise it is
    // dropped, and the admit result is ignored either way.
    if (m_account.admitsPasses()) {
        static_cast<void>(m_syncQueue.admit(userInfo));
    }
}

void CloudController::removeData(CloudOperations::ErrorCompletion completion)
{
    // Queries profile records, then custom-rule records, one after the other, and ignores the
    // records returned. Only the outer callback is wrapped by the guard.
    m_operations.queryRecords(
        BlockerProfileRecord::kRecordType,
        m_guard([this, completion = std::move(completion)](
                    std::vector<platform::ck::Record>,
                    const std::optional<platform::ck::Error>& profilesError) {
            m_operations.queryRecords(
                CustomRuleRecord::kRecordType,
                [profilesError, completion](std::vector<platform::ck::Record>,
                                            const std::optional<platform::ck::Error>& rulesError) {
                    // The profile query's error takes precedence. The rule query's error is
                    // reported only when the profile query succeeded.
                    completion(profilesError ? profilesError : rulesError);
                });
        }));
}

} // namespace qm
