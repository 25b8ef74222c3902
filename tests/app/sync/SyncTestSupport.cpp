#include "SyncTestSupport.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/PollTimer.h"
#include "support/ScopedEnvironment.h"

namespace synctest {

Installation::Installation(std::shared_ptr<platform::ck::Backend> backend,
                           const std::function<void(qm::AppStateData&)>& change)
    : m_backend(std::move(backend))
{
    // The state and the stores find their files through the home variable.
    const qmtest::ScopedEnvironment homeVariable("QUILLMERE_HOME", m_home.path().string());
    m_appState = qm::AppState::open(qm::AppState::stateFilePath());
    if (change) {
        m_appState->update(change);
        m_appState->saveData();
    }
    m_stores = std::make_unique<Stores>();
    m_controller = qm::CloudController::make({
        *m_appState,
        m_stores->database,
        m_stores->searchDatabase,
        m_stores->journal,
        std::make_unique<platform::ck::Container>(
            std::string(platform::Bundle::kCloudContainerIdentifier), m_backend, m_home.path()),
        platform::defaultCenter(),
    });
}

Installation::~Installation()
{
    const std::weak_ptr<qm::CloudController> controller = m_controller;
    m_controller.reset();
    EXPECT_TRUE(platform::mainQueue().pumpUntil([&] { return controller.expired(); }, 60));
}

platform::ck::Caller Installation::caller() const
{
    const platform::ck::CloudSession session(
        std::string(platform::Bundle::kCloudContainerIdentifier), m_backend, m_home.path());
    return session.caller().value();
}

qm::AppStateData Installation::savedState() const
{
    const auto saved = qm::AppState::open(m_appState->filePath());
    return saved->snapshot();
}

void Installation::setSyncSwitch(bool on)
{
    m_appState->update(
        [on](qm::AppStateData& data) { data.preferences.set("syncStatus", on ? 1 : 0); });
}

std::int64_t Installation::journalCount()
{
    return journal().getBlockerProfileRecordsCount() + journal().getCustomRuleRecordsCount();
}

SyncTest::SyncTest()
    : m_backend(std::make_shared<platform::ck::SqliteBackend>(m_cloudFolder.path()))
    , m_server(*m_backend)
{
}

void SyncTest::addFault(platform::ck::Fault fault)
{
    ASSERT_TRUE(m_server.addFault(fault));
}

void SyncTest::poll()
{
    m_clock.advance(platform::ck::kCloudPollSeconds);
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
    rule->setFilter("ads\\.example");
    return rule;
}

std::vector<std::string> namesFrom(const qmtest::NotificationRecorder& recorder,
                                   platform::NotificationSender sender)
{
    std::vector<std::string> names;
    for (const auto& posted : recorder.posted()) {
        if (posted.object == sender) {
            names.push_back(posted.name);
        }
    }
    return names;
}

} // namespace synctest
