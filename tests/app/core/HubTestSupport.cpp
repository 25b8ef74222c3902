/*
 * Fixture support for the hub tests: store seeding, a settle loop, and an alert recorder. Seeding
 * goes through stores opened apart from the hub's. settle drives the main queue and the test clock
 * until a condition holds, and the start and teardown helpers wait through it. RecordingAlerts
 * keeps every alert under a mutex, so tests can read alerts from any thread.
 */
#include "HubTestSupport.h"

#include "compiler/RuleListWriter.h"
#include "model/Generator.h"
#include "platform/Bundle.h"
#include "platform/Subprocess.h"
#include "platform/safari/BrowserHostProtocol.h"
#include "storage/GroupDefaults.h"
#include "storage/SWDataWrapper.h"
#include "storage/SWProfileDatabase.h"
#include "support/SharedStatusRow.h"
#include "support/Stored.h"

#include <chrono>
#include <thread>

namespace qmtest {

qm::ModalResponse RecordingAlerts::runModal(const qm::Alert& alert)
{
    // The hook and response are copied under the lock and used after it is released. The hook can
    // then call alerts() or answerWith() without locking the mutex a second time.
    std::function<void(const qm::Alert&)> hook;
    qm::ModalResponse response = qm::kAlertFirstButtonReturn;
    {
        std::lock_guard lock(m_mutex);
        m_alerts.push_back(alert);
        // Once any alert is shown off the main thread, this stays false for the rest of the test.
        m_allOnMainThread = m_allOnMainThread && platform::MainQueue::isMainThread();
        hook = m_onAlert;
        response = m_response;
    }
    if (hook) {
        hook(alert);
    }
    return response;
}

void RecordingAlerts::answerWith(qm::ModalResponse response)
{
    std::lock_guard lock(m_mutex);
    m_response = response;
}

void RecordingAlerts::setOnAlert(std::function<void(const qm::Alert&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_onAlert = std::move(hook);
}

bool RecordingAlerts::allOnMainThread() const
{
    std::lock_guard lock(m_mutex);
    return m_allOnMainThread;
}

std::vector<qm::Alert> RecordingAlerts::alerts() const
{
    std::lock_guard lock(m_mutex);
    return m_alerts;
}

HubTest::HubTest()
{
    // Sets up the digest and drains the main queue before any fixture or test body runs.
    qm::Generator::setUpDigest();
    m_main.pump();
}

HubTest::~HubTest()
{
    // Work still queued for a hub holds it: once it is gone, nothing of it runs.
    std::weak_ptr<qm::AppController> hub = m_hub;
    m_hub.reset();
    settle([&] { return hub.expired(); });
    m_main.pump();
}

std::shared_ptr<qm::AppController> HubTest::startHub()
{
    m_hub = qm::AppController::make(m_services, interfaces());
    return m_hub;
}

void HubTest::leaveStateOfThisBuild(const std::function<void(qm::AppStateData&)>& change)
{
    leaveStateOfBuild(platform::Bundle::infoDictionaryValue("CFBundleVersion").value_or(""),
                      change);
}

std::shared_ptr<qm::AppController> HubTest::startHubAndSettle()
{
    // Created before the start, so the "syncCheck" post the start makes cannot be missed.
    NotificationRecorder recorder({"syncCheck"});
    auto hub = startHub();
    EXPECT_TRUE(settle([&] { return recorder.count("syncCheck") == 1; }));
    // The start's check of the compiled rules has run too.
    const auto checked = std::make_shared<std::atomic<bool>>(false);
    // The marker is queued behind the start's compile check on the rule queue.
    hub->ruleController().ruleQueue().async([checked] { *checked = true; });
    EXPECT_TRUE(settle([&] { return checked->load(); }));
    return hub;
}

qm::AppController::Interfaces HubTest::interfaces()
{
    return {m_alerts, m_urlOpener, m_reviewPrompt};
}

bool HubTest::settle(const std::function<bool()>& condition)
{
    // The condition is tested before any pumping, so a condition that already holds returns true
    // at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        m_main.pump();
        // The test clock moves forward by 5 only when something is waiting on it, so timers run
        // without real waiting.
        if (m_clock.waitingCount() > 0) {
            m_clock.advance(5);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

// The front end on store objects of its own.
struct SeedStores {
    qm::SWDataDatabase data;
    qm::SWCloudDatabase cloud;
    qm::SWSearchDatabase search;
    qm::AppStateProvider syncSwitch{qm::AppState::sharedInstance()};
    // Declared last, so the stores and the switch it refers to are built before it.
    qm::SWDataWrapper wrapper{syncSwitch, data, cloud, search};
};

// Runs the helper executable with the command and the content blocker's identifier. It returns the
// helper's output on success and nullopt on failure.
std::optional<std::string> runBrowserHost(std::string_view command)
{
    const auto host = platform::Bundle::helperExecutable("quillmere-browser-host");
    auto run = platform::runSubprocess({host.string(), std::string(command),
                                        std::string(platform::Bundle::kContentBlockerIdentifier)});
    return run.succeeded() ? std::optional<std::string>(std::move(run.output)) : std::nullopt;
}

} // namespace

qm::BlockerProfilePtr HubTest::addProfile(const std::string& blockerProfileID,
                                          const std::string& name,
                                          const std::function<void(qm::BlockerProfile&)>& change)
{
    auto profile = std::make_shared<qm::BlockerProfile>();
    profile->setBlockerProfileID(blockerProfileID);
    profile->setName(name);
    // The change is applied before storing, so the stored profile already carries it.
    if (change) {
        change(*profile);
    }
    // A fresh set of stores for each call, closed again once the statement ends.
    EXPECT_STORED(SeedStores().wrapper.addBlockerProfilesDetails({profile}));
    return profile;
}

void HubTest::addCustomRules(const std::vector<qm::CustomRulePtr>& rules)
{
    EXPECT_STORED(SeedStores().wrapper.addCustomRulesDetails(rules));
}

void HubTest::removeProfile(const std::string& blockerProfileID)
{
    EXPECT_STORED(SeedStores().wrapper.removeBlockerProfilesDetails({blockerProfileID}));
}

std::vector<qm::CustomRulePtr> HubTest::customRules(const std::string& blockerProfileID)
{
    return qm::SWDataDatabase().getCustomRules(blockerProfileID).value();
}

void HubTest::storeActiveProfileID(const std::string& blockerProfileID)
{
    auto sharedData = storedSharedData();
    sharedData.setActiveProfileID(blockerProfileID);
    storeSharedData(sharedData);
}

void HubTest::storeSharedData(const qm::SWSharedData& sharedData)
{
    qm::SWSharedDatabase store;
    EXPECT_STORED(storeSharedRow(store, sharedData));
}

qm::SWSharedData HubTest::storedSharedData()
{
    // A store with no shared data yields a default SWSharedData, so callers always get a value.
    return qm::SWSharedDatabase().getSharedData().value_or(qm::SWSharedData());
}

void HubTest::addPendingRules(const std::vector<qm::SWSharedCustomRule>& rules)
{
    ASSERT_TRUE(qm::SWSharedDatabase().addSharedCustomRulesDetails(rules));
}

std::size_t HubTest::pendingRuleCount()
{
    return qm::SWSharedDatabase().getSharedCustomRules().value().size();
}

std::int64_t HubTest::compiledRuleCount(const std::string& blockerProfileID)
{
    // -1 when the count cannot be read, which keeps that case apart from an empty profile's 0.
    return qm::SWProfileDatabase(blockerProfileID).getProfileRulesCount().value_or(-1);
}

void HubTest::leaveCompiledRules(const std::string& blockerProfileID)
{
    auto& controller = m_services.ruleController();
    controller.generateProfileRules(blockerProfileID);
    // The empty synchronous job returns only after the generation queued above has run.
    controller.ruleQueue().sync([] {});
    qm::SWProfileDatabase store(blockerProfileID);
    ASSERT_FALSE(qm::RuleListWriter::writeBlockerRules(blockerProfileID, store));
    // Also stores the profile as active in the group defaults.
    qm::GroupDefaults::open()->setActiveProfileID(blockerProfileID);
}

std::optional<std::string> HubTest::appliedList()
{
    return runBrowserHost(platform::browser_host::kAppliedList);
}

void HubTest::disableContentBlocker()
{
    ASSERT_TRUE(runBrowserHost(platform::browser_host::kDisable));
}

} // namespace qmtest
