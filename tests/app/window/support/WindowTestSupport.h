#pragma once

#include "AppCoreTestSupport.h"
#include "HubTestSupport.h"
#include "app/core/AppController.h"
#include "app/core/SyncService.h"
#include "app/window/AppControllerWindowHub.h"
#include "app/window/MainWindowViewController.h"
#include "support/qt/QtTestSupport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qmtest {

// Sync as the delegate sees it: it records registrations and push flags, and
// reports a device token or a push when a test asks it to.
class RecordingSync final : public qm::SyncService {
public:
    void setRemoteNotificationCallbacks(qm::RemoteNotificationCallbacks callbacks) override;
    void changeNotificationRegistration(bool registration) override;
    void setSyncNotification(bool syncNotification) override;
    qm::SyncStatus status() const override { return m_status; }
    std::int64_t accountStatus() const override { return m_accountStatus; }
    // What the service reports from now on (off and no account at first).
    void setStatus(qm::SyncStatus status) { m_status = status; }
    void setAccountStatus(std::int64_t accountStatus) { m_accountStatus = accountStatus; }
    bool journalsLocalChanges() const override { return false; }
    void stopPasses() override { m_passesStopped = true; }
    qm::StoreResult recoverStores(qm::ReplacedStores) override { return {}; }

    bool passesStopped() const { return m_passesStopped; }
    std::vector<bool> registrations() const;
    std::vector<bool> syncNotifications() const;
    // Report as the service would, from a thread of its own.
    void reportDeviceToken(std::vector<std::uint8_t> deviceToken);
    void reportPush(platform::PlistDictionary payload);

private:
    mutable std::mutex m_mutex;
    qm::RemoteNotificationCallbacks m_callbacks;
    std::vector<bool> m_registrations;
    std::vector<bool> m_syncNotifications;
    std::atomic<qm::SyncStatus> m_status = qm::SyncStatus::off;
    std::atomic<std::int64_t> m_accountStatus = 0;
    std::atomic<bool> m_passesStopped = false;
};

// The services of a fresh home, with the recording sync service.
class WindowServices final : public qm::AppServices {
public:
    qm::AppState& appState() override { return m_fresh.appState(); }
    qm::SWDataDatabase& dataDatabase() override { return m_fresh.dataDatabase(); }
    qm::SWSearchDatabase& searchDatabase() override { return m_fresh.searchDatabase(); }
    qm::SWCloudDatabase& cloudDatabase() override { return m_fresh.cloudDatabase(); }
    qm::SWSharedDatabase& sharedDatabase() override { return m_fresh.sharedDatabase(); }
    qm::RuleController& ruleController() override { return m_fresh.ruleController(); }
    qm::SyncService& cloudController() override { return m_syncService ? *m_syncService : m_sync; }
    platform::DistributedNotificationCenter& distributedCenter() override
    {
        return m_fresh.distributedCenter();
    }

    RecordingSync& sync() { return m_sync; }
    // How the rule controller, once made, reloads (FreshServices::useReloader).
    void useReloader(qm::RuleController::BlockerReloader reloader, double reloadWaitSeconds)
    {
        m_fresh.useReloader(std::move(reloader), reloadWaitSeconds);
    }
    // What hubs started from now on get instead of the recording service; it
    // must outlive them.
    void useSyncService(qm::SyncService& service) { m_syncService = &service; }

private:
    RecordingSync m_sync;
    qm::SyncService* m_syncService = nullptr;
    // Last: its rule jobs finish before the sync service goes.
    FreshServices m_fresh;
};

// A hub started in a home of its own, over real stores and the real
// content-blocker reload, and the main window over it. The main queue runs
// on the test's event loop.
class WindowTest : public HomeTest {
protected:
    WindowTest();
    ~WindowTest() override;

    // The hub's start-up; returns once its setup has ended ("syncCheck").
    qm::AppController& startHub();
    // Closes the window and waits until the hub is gone with the rule jobs it
    // queued.
    void stopHub();
    // Makes the custom-rule page over the hub and the interface state.
    using PageFactory = std::function<qm::MainViewController*(qm::AppController&,
                                                              std::shared_ptr<qm::InterfaceState>)>;
    // The hub (started when it is not yet) and the main window over it, with
    // the custom-rule page the factory makes (the placeholder without one).
    qm::MainWindowViewController& openWindow(PageFactory customRulesPage = {});
    void closeWindow();

    qm::AppController& hub() { return *m_hub; }
    // The busy flags and widths the window and the editor share.
    qm::InterfaceState& interfaceState() { return *m_interfaceState; }
    // The hub as the window and the preferences reach it (started when it is
    // not yet).
    qm::AppControllerWindowHub& windowHub();
    qm::MainWindowViewController& window() { return *m_window; }
    qm::DetailViewController& detail() { return *m_window->detailViewController(); }

    // A profile stored beside the default one, selected in the hub; none of
    // its flips reload the content blocker.
    qm::BlockerProfilePtr
    selectOtherProfile(const std::function<void(qm::BlockerProfile&)>& change = {});
    qm::BlockerProfilePtr storedProfile(const std::string& blockerProfileID);
    // `count` block rules ("ads") of the selected profile, each stored on its
    // own: the identifier `idPrefix` and `number`, the name "Rule " and the
    // number after it, on `websites` websites ("site0.test", ...); `number`
    // moves past them.
    void storeSelectedProfileRules(const std::string& idPrefix, int& number, int count,
                                   int websites);
    // Waits until the rule queue has run every job queued so far, calling
    // `meanwhile` (when given) on each look, as a test that moves a manual
    // clock does.
    bool waitForRuleJobs(const std::function<void()>& meanwhile = {});
    // Waits until the main queue has run every task queued so far, and the
    // tasks those queued.
    static bool waitForMainQueue();

    WindowServices m_services;
    std::shared_ptr<ScriptedAlertPresenter> m_alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<RecordingURLOpener> m_urlOpener = std::make_shared<RecordingURLOpener>();
    std::shared_ptr<RecordingReviewPrompt> m_reviewPrompt =
        std::make_shared<RecordingReviewPrompt>();
    // What the sidebar of the next window gets instead of the program's.
    qm::ProfileViewController::Services m_sidebarServices;
    std::shared_ptr<qm::AppController> m_hub;
    std::shared_ptr<qm::InterfaceState> m_interfaceState = std::make_shared<qm::InterfaceState>();
    std::shared_ptr<qm::AppControllerWindowHub> m_windowHub;
    std::unique_ptr<qm::MainWindowViewController> m_window;
};

} // namespace qmtest
