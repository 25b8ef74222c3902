/*
 * Builds the sync test fixtures. Installation owns one home with its state file, three stores and
 * a cloud controller over a shared backend, and can quit and start again in that home. SyncTest
 * gives each test a cloud folder, a SQLite backend over it, a server that injects faults and a
 * manual clock. The free functions either run a pass's steps one at a time through the
 * controller's runner, waiting for each completion, or drain the sync queue by moving the clock
 * through each delayed pass. A controller is always released before the stores and the state it
 * refers to.
 */
#include "SyncTestSupport.h"

#include "model/DateUtilities.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/PollTimer.h"
#include "support/CompletionRecorder.h"
#include "support/ScopedEnvironment.h"
#include "support/StoreFaults.h"

#include <chrono>

namespace synctest {

qm::RuleChecker takesEveryRule()
{
    // Gives one empty entry per rule and never returns nullopt itself: for example, three rules
    // give a vector of three nullopt entries.
    return [](const std::vector<std::string>& rules) {
        return std::optional(std::vector<std::optional<std::string>>(rules.size()));
    };
}

Installation::Installation(std::shared_ptr<platform::ck::Backend> backend,
                           const std::function<void(qm::AppStateData&)>& change,
                           qm::RuleChecker check)
    : m_backend(std::move(backend))
    , m_check(std::move(check))
{
    // Runs in the body, after m_home and the other members exist, because start needs the home's
    // path.
    start(change);
}

Installation::~Installation()
{
    quit();
}

void Installation::restart()
{
    quit();
    // No change is applied, so the new start reads the state exactly as it was last saved.
    start({});
}

void Installation::start(const std::function<void(qm::AppStateData&)>& change)
{
    // The state and the stores find their files through the home variable.
    const qmtest::ScopedEnvironment homeVariable("QUILLMERE_HOME", m_home.path().string());
    // The path is read while the variable is set; the variable is restored when start returns.
    m_appState = qm::AppState::open(qm::AppState::stateFilePath());
    if (change) {
        // saveData writes the change to the file, so savedState and a later restart see it too.
        m_appState->update(change);
        m_appState->saveData();
    }
    // The stores are made before the controller, which is given references to them.
    m_stores = std::make_unique<Stores>();
    m_controller = qm::CloudController::make({
        *m_appState,
        m_stores->database,
        m_stores->searchDatabase,
        m_stores->journal,
        std::make_unique<platform::ck::Container>(
            std::string(platform::Bundle::kCloudContainerIdentifier), m_backend, m_home.path()),
        platform::defaultCenter(),
        m_check,
    });
}

void Installation::quit()
{
    // As the quit does: a pass's last step may still write the state.
    m_controller->stopPasses();
    // A weak pointer watches the controller without keeping it alive. Pending completions may
    // still hold it, so the main queue is pumped until the last of them lets go.
    const std::weak_ptr<qm::CloudController> controller = m_controller;
    m_controller.reset();
    EXPECT_TRUE(platform::mainQueue().pumpUntil([&] { return controller.expired(); }, 60));
    // The stores and state are closed only after the controller is gone. If the wait times out,
    // the test fails, but they are closed anyway.
    m_stores.reset();
    m_appState.reset();
}

platform::ck::Caller Installation::caller() const
{
    // A separate session over the same backend and home, so the answer does not depend on the
    // controller.
    const platform::ck::CloudSession session(
        std::string(platform::Bundle::kCloudContainerIdentifier), m_backend, m_home.path());
    return session.caller().value();
}

qm::AppStateData Installation::savedState() const
{
    // Opens a second AppState on the same file, so the snapshot shows what is written there and
    // not the live state in memory.
    const auto saved = qm::AppState::open(m_appState->filePath());
    return saved->snapshot();
}

void Installation::setSyncSwitch(bool on)
{
    // Unlike start, this calls no saveData.
    m_appState->update(
        [on](qm::AppStateData& data) { data.preferences.set("syncStatus", on ? 1 : 0); });
}

std::int64_t Installation::journalCount()
{
    // The sum of both record counts: for example, one profile and one rule give 2.
    return journal().getBlockerProfileRecordsCount().value() +
           journal().getCustomRuleRecordsCount().value();
}

// Member order matters here: m_cloudFolder exists before the backend takes its path, and the
// backend exists before the server wraps it.
SyncTest::SyncTest()
    : m_backend(std::make_shared<platform::ck::SqliteBackend>(m_cloudFolder.path()))
    , m_server(*m_backend)
{
    // Installed before any Installation opens a store, so that every test store passes through the
    // seam.
    qmtest::installStoreFaultSeam();
}

void SyncTest::addFault(platform::ck::Fault fault)
{
    ASSERT_TRUE(m_server.addFault(fault));
}

void SyncTest::poll()
{
    m_clock.advance(platform::ck::kCloudPollSeconds);
}

bool SyncTest::pollUntil(const std::function<bool()>& condition)
{
    // The deadline is a minute of real time. Each round moves the manual clock by one poll and
    // then pumps for up to a quarter second, so a condition that never holds costs at most about
    // 240 rounds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        poll();
        if (platform::mainQueue().pumpUntil(condition, 0.25)) {
            return true;
        }
    }
    return false;
}

qm::SyncPassPtr newPass()
{
    auto pass = std::make_shared<qm::SyncPassContext>();
    pass->startTime = qm::currentTimestamp();
    return pass;
}

UploadResult upload(qm::CloudController& controller, const qm::SyncPassPtr& pass)
{
    qmtest::CompletionRecorder<const std::vector<platform::ck::Record>&,
                               const std::vector<platform::ck::RecordID>&,
                               const std::optional<platform::ck::Error>&>
        recorder;
    controller.runner().syncLocalData(pass, recorder.handler());
    if (!recorder.waitForCall()) {
        ADD_FAILURE() << "the upload did not complete";
        // On a timeout it returns an empty result with no error, so runPass then starts no fetch.
        return {};
    }
    auto [saved, deleted, error] = recorder.arguments();
    return {std::move(saved), std::move(deleted), std::move(error)};
}

std::optional<platform::ck::Error> syncChanges(qm::CloudController& controller,
                                               const qm::SyncPassPtr& pass)
{
    qmtest::CompletionRecorder<const std::optional<platform::ck::Error>&> recorder;
    controller.runner().syncChanges(pass, recorder.handler());
    if (!recorder.waitForCall()) {
        ADD_FAILURE() << "the fetch did not complete";
        return std::nullopt;
    }
    // The handler must fire exactly once per fetch.
    EXPECT_EQ(recorder.callCount(), 1);
    return std::get<0>(recorder.arguments());
}

UploadResult runPass(qm::CloudController& controller)
{
    const auto pass = newPass();
    auto result = upload(controller, pass);
    if (result.error) {
        // Only a conflict leads to a fetch in conflict mode that carries the upload's error; any
        // other upload error ends the pass without a fetch.
        if (controller.account().classifyUploadAndRaiseFlags(*result.error) ==
            qm::CloudError::CloudErrorConflict) {
            pass->mode = qm::MergeMode::conflict;
            pass->conflictError = result.error;
            syncChanges(controller, pass);
        }
    } else if (!result.recordsToSave.empty() || !result.recordIDsToDelete.empty()) {
        // A fetch follows only when the upload sent a save or a delete.
        syncChanges(controller, pass);
    }
    return result;
}

bool drainPasses(qm::CloudController& controller, platform::ManualDispatchClock& clock)
{
    const auto eventually = [](const std::function<bool()>& condition) {
        return platform::mainQueue().pumpUntil(condition, 60);
    };
    while (true) {
        // Waits until the queue is idle or its running pass is sitting in its delay.
        if (!eventually(
                [&] { return controller.syncIdle() || controller.syncQueue().passDelayed(); })) {
            return false;
        }
        if (controller.syncIdle()) {
            return true;
        }
        const auto delayed = controller.syncQueue().runningPass().lock();
        if (!delayed) {
            continue; // it ended between the two looks
        }
        // Moves the clock by exactly that pass's delay. For example, a delay of 5 advances the
        // clock by 5, its work begins, and the next round finds the queue idle and returns true.
        clock.advance(delayed->delay);
        if (!eventually([&] {
                // The wait ends once this pass has left its delay or another pass has replaced it.
                return !controller.syncQueue().passDelayed() ||
                       controller.syncQueue().runningPass().lock() != delayed;
            })) {
            return false;
        }
    }
}

qm::BlockerProfilePtr makeProfile(const std::string& blockerProfileID)
{
    auto profile = std::make_shared<qm::BlockerProfile>();
    profile->setBlockerProfileID(blockerProfileID);
    profile->setName("Profile " + blockerProfileID);
    return profile;
}

qm::CustomRulePtr makeRule(const std::string& ruleID, const std::string& blockerProfileID)
{
    auto rule = std::make_shared<qm::CustomRule>();
    rule->setRuleID(ruleID);
    rule->setBlockerProfileID(blockerProfileID);
    rule->setRuleName("Rule " + ruleID);
    rule->setAction(qm::BlockerAction::blockContent);
    // Every rule gets the same action and filter; only the ID, the profile and the name differ.
    rule->setFilter("ads\\.example");
    return rule;
}

std::vector<std::string> namesFrom(const qmtest::NotificationRecorder& recorder,
                                   platform::NotificationSender sender)
{
    std::vector<std::string> names;
    for (const auto& posted : recorder.posted()) {
        // Matches by sender identity only, so posts from other objects with the same names are
        // left out.
        if (posted.object == sender) {
            names.push_back(posted.name);
        }
    }
    return names;
}

} // namespace synctest
