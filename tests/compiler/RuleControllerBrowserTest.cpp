// The rule controller with the browser stand-in: the real content-blocker
// reload, and the browser's answers about the two extensions.

#include "CompilerTestSupport.h"
#include "RuleControllerFixture.h"
#include "platform/ApplicationNotifications.h"
#include "platform/Bundle.h"
#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"
#include "platform/Subprocess.h"
#include "platform/System.h"

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

namespace {

using platform::Bundle;
using qm::ReloadOperation;
using qm::ReloadType;
using qm::RuleController;

// Counts the notifications of one name.
class NotificationCounter {
public:
    // Observes the name from any sender, since the sender given is nullptr. m_count is declared
    // before m_observation, so it exists before the first callback can arrive and outlives the
    // observation.
    explicit NotificationCounter(std::string_view name)
        : m_observation(platform::defaultCenter().addObserver(
              std::string(name), nullptr, [this](const platform::Notification&) { ++m_count; }))
    {
    }
    int count() const { return m_count; }

private:
    std::atomic<int> m_count = 0;
    platform::NotificationCenter::Observation m_observation;
};

class RuleControllerBrowserTest : public qmtest::RuleControllerFixture {
protected:
    RuleControllerBrowserTest() { makeController(RuleController::companionReloader()); }

    // Runs the job, letting the reload's delay pass on the manual clock.
    bool runReloadJob(const qm::BlockerProfile& profile, ReloadType reloadType,
                      ReloadOperation reloadOperation)
    {
        const JobCompletion completion;
        controller().reloadProfileRules(profile, true, reloadType, reloadOperation, {},
                                        completion.handler());
        // Each pump step advances the manual clock by 3 seconds while a delayed dispatch waits on
        // it, so the reload's delay fires without real waiting. A job succeeds only if its
        // completion came within the wait and its failed flag is false.
        const bool completed = m_main.pumpUntil(
            [&] {
                if (m_clock.waitingCount() > 0) {
                    m_clock.advance(3);
                }
                return completion.callCount() > 0;
            },
            qmtest::kBrowserWaitSeconds);
        return completed && !std::get<0>(completion.arguments());
    }

    // Whether the browser's applied list holds every English rule of the group.
    bool appliedListHoldsGroup(ReloadType family)
    {
        const auto list = qmtest::appliedList();
        if (!list) {
            return false;
        }
        const auto applied = nlohmann::json::parse(*list);
        // "(1)" matches TestRuleSettings' English rule set. Each rule is converted as the compiler
        // converts it and looked up in the applied JSON array; an empty group counts as not held.
        const auto rules = m_rules->getLanguageRules(*qm::builtInRuleGroup(family), "(1)").value();
        return !rules.empty() && std::all_of(rules.begin(), rules.end(), [&](const auto& rule) {
            const auto compiled =
                qm::SWProfileRule::initWithRule(*rule, family).convertToSafariData2();
            return std::find(applied.begin(), applied.end(), compiled) != applied.end();
        });
    }

    static void activate()
    {
        platform::defaultCenter().post(
            std::string(platform::kApplicationDidBecomeActiveNotification));
    }

    platform::MainQueue& m_main = platform::mainQueue();
    platform::ManualDispatchClock m_clock;
    platform::ScopedSystemOverride m_system{platform::SystemFacts{}};
};

TEST_F(RuleControllerBrowserTest, SwitchingAFamilyOnTheActiveProfileAppliesItsRules)
{
    // With only web media on, activation must apply a list without the ads family; adding the ads
    // family to the active profile must then apply every one of its rules.
    const auto profile = storeProfile("p1", {ReloadType::wrMedia});
    controller().generateProfileRules("p1");
    ASSERT_TRUE(runReloadJob(*profile, ReloadType::profile, ReloadOperation::activate));
    EXPECT_FALSE(appliedListHoldsGroup(ReloadType::atAds));

    ASSERT_TRUE(runReloadJob(*profile, ReloadType::atAds, ReloadOperation::add));
    EXPECT_TRUE(appliedListHoldsGroup(ReloadType::atAds));
}

TEST_F(RuleControllerBrowserTest, ActivationsAskTheBrowserAboutBothExtensions)
{
    const NotificationCounter blockerStatus(RuleController::kBlockerStatusNotification);
    const NotificationCounter statusUpdate(RuleController::kStatusUpdateNotification);
    qmtest::switchExtensionOff(Bundle::kContentBlockerIdentifier);
    qmtest::switchExtensionOff(Bundle::kToolbarIdentifier);

    // With both extensions off, one activation is expected to post one blocker status and two
    // status updates, and to leave both flags false.
    activate();
    ASSERT_TRUE(
        m_main.pumpUntil([&] { return blockerStatus.count() == 1 && statusUpdate.count() == 2; },
                         qmtest::kBrowserWaitSeconds));
    EXPECT_FALSE(controller().blockerEnabled());
    EXPECT_FALSE(controller().extensionEnabled());

    // Unchanged answers tell nothing new.
    activate();
    ASSERT_TRUE(
        m_main.pumpUntil([&] { return blockerStatus.count() == 2; }, qmtest::kBrowserWaitSeconds));
    // The extra pump lets any stray status update arrive before the count is checked: unchanged
    // answers must post a blocker status but no update.
    m_main.pump();
    EXPECT_EQ(statusUpdate.count(), 2);
    EXPECT_FALSE(controller().blockerEnabled());
}

} // namespace
