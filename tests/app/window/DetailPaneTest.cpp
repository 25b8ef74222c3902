/*
 * Checks how the detail pane reacts to notifications posted on the default center. Covered are the
 * shared status banner, the "Please wait" upgrade view, the reloading indicator with its delayed
 * hiding, the iCloud account alert and the toolbar's request to show custom rules. Notifications
 * posted from another thread are handled on the main queue, so those cases wait for the pane
 * instead of checking at once. The fixture's manual clock lets the indicator's stop delay be
 * stepped through without real waiting.
 */
#include "WindowTestSupport.h"
#include "app/core/AppNotifications.h"
#include "app/core/NotificationRecords.h"
#include "app/window/DetailViewController.h"
#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"

#include <QLabel>
#include <thread>

#include <gtest/gtest.h>

namespace {

using qm::CurrentScene;
using qmtest::NotificationRecorder;
using qmtest::waitUntil;

// Posts as another thread does (the rule queue, the set-up queue).
void postFromAnotherThread(const std::string& name, platform::PlistDictionary userInfo = {})
{
    // The thread is joined at once, so the lambda's references to name and userInfo stay valid.
    // Only the handling is left for the main queue.
    std::thread([&] { platform::defaultCenter().post(name, nullptr, userInfo); }).join();
}

// The indicator's wait runs on a clock the test moves.
class DetailPaneTest : public qmtest::WindowTest {
protected:
    DetailPaneTest() { openWindow(); }

    // Moves the clock once the main queue has handled what was posted, then
    // lets it run what became due.
    void advance(double seconds)
    {
        // The first wait lets a queued notification schedule its delayed work before time moves.
        // Without it the clock could jump before the hide is scheduled, and the hide would never
        // become due.
        ASSERT_TRUE(waitForMainQueue());
        m_clock.advance(seconds);
        ASSERT_TRUE(waitForMainQueue());
    }

    bool reloadingShown() { return detail().reloadingShown(); }
    bool indicatorVisible() { return detail().reloadingStackView()->isVisible(); }

    platform::ManualDispatchClock m_clock;
};

// The reload case steps this delay in two halves to show the indicator is still up midway.
constexpr double kDelay = qm::DetailViewController::kStopIndicatorDelay;

TEST_F(DetailPaneTest, BlockingIsOffShowsWhileTheSharedStatusIsOff)
{
    auto off = hub().sharedData();
    off.setStatus(0);
    auto on = hub().sharedData();
    on.setStatus(1);
    // The last case posts no userInfo, so its expectation is read from the hub's own shared record
    // rather than fixed.
    const struct {
        const char* name;
        platform::PlistDictionary userInfo;
        bool shown;
    } cases[] = {
        {"off", {{"sharedData", qm::sharedDataValue(off)}}, true},
        {"on", {{"sharedData", qm::sharedDataValue(on)}}, false},
        {"off again", {{"sharedData", qm::sharedDataValue(off)}}, true},
        {"the hub's own record", {}, hub().sharedData().status() == 0},
    };
    for (const auto& c : cases) {
        // These posts come from the main thread, so the pane is checked right after each post
        // without waiting.
        platform::defaultCenter().post("sharedDataUpdate", nullptr, c.userInfo);
        EXPECT_EQ(detail().statusShown(), c.shown) << c.name;
        EXPECT_EQ(detail().statusView()->isVisible(), c.shown) << c.name;
    }
    EXPECT_EQ(detail().statusView()->label()->text(), "Blocking is Off");
}

TEST_F(DetailPaneTest, PleaseWaitFollowsTheUpgradeFromAnyThread)
{
    // An empty userInfo, as in the last case, leaves the upgrade view hidden.
    const struct {
        platform::PlistDictionary userInfo;
        bool shown;
    } cases[] = {{{{"status", true}}, true},
                 {{{"status", false}}, false},
                 {{{"status", true}}, true},
                 {{}, false}};
    for (const auto& c : cases) {
        postFromAnotherThread("appUpdate", c.userInfo);
        ASSERT_TRUE(waitUntil([&] { return detail().updateShown() == c.shown; }));
        EXPECT_EQ(detail().updateView()->isVisible(), c.shown);
    }
    EXPECT_EQ(detail().updateView()->label()->text(), "Please wait ...");
    // The reloading label is only looked up here; its text is checked while the indicator is idle.
    const auto* reloading = detail().reloadingStackView()->findChild<QLabel*>();
    ASSERT_NE(reloading, nullptr);
    EXPECT_EQ(reloading->text(), "Reloading...");
}

TEST_F(DetailPaneTest, ReloadingOfTheActiveProfileShowsTheIndicatorUntilHalfASecondAfterTheEnd)
{
    ASSERT_TRUE(hub().recompileService().checkSelectedProfileActive());

    // Two starts are followed by a single end below, and that one end is enough to hide the
    // indicator.
    postFromAnotherThread("reloadActivity", {{"status", true}});
    postFromAnotherThread("reloadActivity", {{"status", true}});
    ASSERT_TRUE(waitUntil([this] { return reloadingShown(); }));
    EXPECT_TRUE(indicatorVisible());
    EXPECT_TRUE(detail().activityView()->isAnimating());

    // After the end, the first half of the delay keeps the indicator up and the second half takes
    // it down.
    postFromAnotherThread("reloadActivity", {{"status", false}});
    advance(kDelay / 2);
    EXPECT_TRUE(reloadingShown()) << "the indicator waits half a second";
    advance(kDelay / 2);
    EXPECT_FALSE(reloadingShown());
    EXPECT_FALSE(indicatorVisible());
    EXPECT_FALSE(detail().activityView()->isAnimating());
}

TEST_F(DetailPaneTest, AStartWithinTheWaitLeavesTheIndicatorUpUntilTheWaitEnds)
{
    platform::defaultCenter().post("profileActivation", nullptr, {{"status", true}});
    ASSERT_TRUE(waitUntil([this] { return reloadingShown(); }));

    // The stop and a new start arrive back to back. The start inside the wait leaves the indicator
    // up, but a full delay later it is gone even though the last status was true.
    platform::defaultCenter().post("profileActivation", nullptr, {{"status", false}});
    platform::defaultCenter().post("profileActivation", nullptr, {{"status", true}});
    ASSERT_TRUE(waitForMainQueue());
    EXPECT_TRUE(reloadingShown());
    advance(kDelay);
    EXPECT_FALSE(reloadingShown());
}

TEST_F(DetailPaneTest, ReloadingOfAnotherProfileShowsNothingButItsEndStillHidesTheIndicator)
{
    selectOtherProfile();

    // With another profile selected, a reload start does not raise the indicator.
    postFromAnotherThread("reloadActivity", {{"status", true}});
    ASSERT_TRUE(waitForMainQueue()) << "the notification handled";
    EXPECT_FALSE(reloadingShown());

    platform::defaultCenter().post("profileActivation", nullptr, {{"status", true}});
    ASSERT_TRUE(waitUntil([this] { return reloadingShown(); }));
    // This end carries no status, yet it still schedules the hide of the indicator that the
    // profile activation raised.
    postFromAnotherThread("reloadActivity");
    advance(kDelay);
    EXPECT_FALSE(reloadingShown());
}

// The selected and active profiles are compared when the notification is
// handled on the main thread, not on the thread that posted it.
TEST_F(DetailPaneTest, ReloadActivityComparesTheProfilesOnTheMainThread)
{
    const auto active = hub().selectedProfile();
    selectOtherProfile();

    // The selection is put back before the main queue handles the post. The indicator can show
    // only if the profiles are compared when the notification is handled.
    postFromAnotherThread("reloadActivity", {{"status", true}});
    hub().setSelectedProfile(active);
    ASSERT_TRUE(waitUntil([this] { return reloadingShown(); }));
}

TEST_F(DetailPaneTest, AChangedICloudAccountIsToldInAnAlert)
{
    postFromAnotherThread("syncAccount");

    ASSERT_TRUE(waitUntil([this] { return m_alerts->shown().size() == 1; }));
    const auto& alert = m_alerts->shown().front();
    EXPECT_EQ(alert.messageText, "iCloud account changed.");
    EXPECT_EQ(alert.informativeText, "Your iCloud account has changed. Please re-enable iCloud "
                                     "Sync if you want to use it with the new account.");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
}

TEST_F(DetailPaneTest, RulesFromTheToolbarShowTheCustomRulesPageUnlessItShows)
{
    // Records sceneChanged posts, so the count checks that only one scene switch happened.
    NotificationRecorder scenes({"sceneChanged"});

    // The first post switches to the custom rules scene. The second, a select request that arrives
    // while that scene already shows, must not switch again.
    platform::defaultCenter().post("extensionUpdate", nullptr, {{"command", "blockwebsite"}});
    EXPECT_EQ(detail().currentScene(), static_cast<std::int64_t>(CurrentScene::cr));
    platform::defaultCenter().post("extensionUpdate", nullptr, {{"select", true}});

    EXPECT_EQ(scenes.count("sceneChanged"), 1u);
}

} // namespace
