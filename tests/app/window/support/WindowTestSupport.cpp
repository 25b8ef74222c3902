/*
 * Implements the window test fixture and its recording sync service. RecordingSync records calls
 * under one mutex and runs its callbacks on threads of their own; WindowTest starts the hub and
 * window hub, opens the main window over them, seeds profiles and rules, and waits for the serial
 * main and rule queues to drain. Teardown runs through stopHub: window first, then the hub
 * references, then the hub's last queued work, then the rule queue.
 */
#include "WindowTestSupport.h"

#include "model/CustomRule.h"
#include "model/Generator.h"
#include "platform/MainQueue.h"
#include "platform/Semaphore.h"
#include "storage/SWDataDatabase.h"
#include "support/Stored.h"

#include <thread>

namespace qmtest {

void RecordingSync::setRemoteNotificationCallbacks(qm::RemoteNotificationCallbacks callbacks)
{
    // Every recorder and getter takes m_mutex, so the vectors are seen whole from any thread.
    std::lock_guard lock(m_mutex);
    m_callbacks = std::move(callbacks);
}

void RecordingSync::changeNotificationRegistration(bool registration)
{
    std::lock_guard lock(m_mutex);
    m_registrations.push_back(registration);
}

void RecordingSync::setSyncNotification(bool syncNotification)
{
    std::lock_guard lock(m_mutex);
    m_syncNotifications.push_back(syncNotification);
}

std::vector<bool> RecordingSync::registrations() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can read it after the lock is released.
    return m_registrations;
}

std::vector<bool> RecordingSync::syncNotifications() const
{
    std::lock_guard lock(m_mutex);
    return m_syncNotifications;
}

void RecordingSync::reportDeviceToken(std::vector<std::uint8_t> deviceToken)
{
    std::lock_guard lock(m_mutex);
    // The callback runs on a new thread and is joined, so it runs off the calling thread yet ends
    // before this returns; the lock stays held throughout.
    std::thread(m_callbacks.didRegister, std::move(deviceToken)).join();
}

void RecordingSync::reportPush(platform::PlistDictionary payload)
{
    std::lock_guard lock(m_mutex);
    std::thread(m_callbacks.didReceive, std::move(payload)).join();
}

WindowTest::WindowTest()
{
    // Called once per fixture, before any hub is started.
    qm::Generator::setUpDigest();
}

WindowTest::~WindowTest()
{
    stopHub();
}

void WindowTest::stopHub()
{
    // The window goes before the hub references are dropped.
    closeWindow();
    // Work still queued for the hub holds it: once it is gone, nothing of it
    // runs any more.
    std::weak_ptr<qm::AppController> hub = m_hub;
    m_windowHub.reset();
    m_hub.reset();
    // Only a weak pointer is kept, so the wait ends once the last queued task holding the hub has
    // released it.
    waitUntil([&hub] { return hub.expired(); });
    // Drains the rule queue so its jobs end before the fixture's services are destroyed after the
    // destructor body.
    waitForRuleJobs();
}

qm::AppController& WindowTest::startHub()
{
    // The recorder exists before the hub, so the syncCheck posted during start-up cannot be
    // missed.
    NotificationRecorder recorder({"syncCheck"});
    m_hub = qm::AppController::make(m_services, {m_alerts, m_urlOpener, m_reviewPrompt});
    m_windowHub = qm::AppControllerWindowHub::make(m_hub, m_interfaceState);
    // Start-up counts as ended only after exactly one syncCheck.
    EXPECT_TRUE(waitUntil([&recorder] { return recorder.count("syncCheck") == 1; }));
    return *m_hub;
}

qm::AppControllerWindowHub& WindowTest::windowHub()
{
    if (!m_hub) {
        startHub();
    }
    return *m_windowHub;
}

qm::MainWindowViewController& WindowTest::openWindow(PageFactory customRulesPage)
{
    auto& access = windowHub();
    qm::DetailViewController::PageFactory page;
    // Without a factory the page stays empty; the lambda reads m_hub when the page is made, not
    // now.
    if (customRulesPage) {
        page = [this, customRulesPage] { return customRulesPage(*m_hub, m_interfaceState); };
    }
    m_window =
        std::make_unique<qm::MainWindowViewController>(access, std::move(page), m_sidebarServices);
    m_window->showWindow();
    // showWindow is not taken as immediate: the test waits until the window reports itself
    // visible.
    EXPECT_TRUE(waitUntil([this] { return m_window->window()->isVisible(); }));
    return *m_window;
}

void WindowTest::closeWindow()
{
    m_window.reset();
}

qm::BlockerProfilePtr
WindowTest::selectOtherProfile(const std::function<void(qm::BlockerProfile&)>& change)
{
    auto profile = std::make_shared<qm::BlockerProfile>();
    profile->setBlockerProfileID("otherProfile");
    profile->setName("Other Profile");
    if (change) {
        // Applied before storing, so the stored and the selected copy carry the same changes.
        change(*profile);
    }
    EXPECT_STORED(m_hub->dataWrapper().addBlockerProfilesDetails({profile}));
    m_hub->setSelectedProfile(profile);
    // Posted so that listeners of profileChanged pick up the new selection.
    platform::defaultCenter().post("profileChanged");
    return profile;
}

qm::BlockerProfilePtr WindowTest::storedProfile(const std::string& blockerProfileID)
{
    // A fresh connection, so the result is what the store holds, not the hub's copy.
    return qm::SWDataDatabase().getBlockerProfile(blockerProfileID).value();
}

void WindowTest::storeSelectedProfileRules(const std::string& idPrefix, int& number, int count,
                                           int websites)
{
    std::string domains;
    for (int site = 0; site < websites; ++site) {
        // websites = 2 gives "site0.test,site1.test".
        domains += (site ? "," : "") + std::string("site") + std::to_string(site) + ".test";
    }
    for (int index = 0; index < count; ++index) {
        auto rule = std::make_shared<qm::CustomRule>();
        // Worked: prefix "r", number 5, count 2 gives IDs r5 and r6 named "Rule 6" and "Rule 7",
        // since number is raised before the name is made, and number ends at 7.
        rule->setRuleID(idPrefix + std::to_string(number++));
        rule->setBlockerProfileID(*m_hub->selectedProfile()->blockerProfileID());
        rule->setRuleName("Rule " + std::to_string(number));
        rule->setAction(qm::BlockerAction::blockContent);
        rule->setFilter("ads");
        if (websites > 0) {
            rule->setDomains(domains);
        }
        EXPECT_STORED(m_hub->dataWrapper().addCustomRulesDetails({rule}));
    }
}

namespace {

// A marker queued by a marker: the queue is serial, so it runs after every
// task before the first and every task those queued.
bool waitForQueue(platform::DispatchQueue& queue, std::chrono::milliseconds timeout,
                  const std::function<void()>& meanwhile = {})
{
    // Shared, so the flag outlives this call if the wait times out before the marker runs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    queue.async([&queue, done] { queue.async([done] { *done = true; }); });
    return waitUntil(
        [done, &meanwhile] {
            // The callback is only called while the marker has not yet run.
            if (meanwhile && !done->load()) {
                meanwhile();
            }
            return done->load();
        },
        timeout);
}

} // namespace

bool WindowTest::waitForRuleJobs(const std::function<void()>& meanwhile)
{
    // Two minutes allows for slow rule jobs; false means the queue did not drain in time.
    return waitForQueue(m_services.ruleController().ruleQueue(), std::chrono::minutes(2),
                        meanwhile);
}

bool WindowTest::waitForMainQueue()
{
    return waitForQueue(platform::mainQueue(), std::chrono::minutes(2));
}

} // namespace qmtest
