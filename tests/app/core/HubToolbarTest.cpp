// Changes the toolbar extension leaves behind: its signal, its pending rules,
// its status record, and the URL commands of the application's scheme.

#include "HubTestSupport.h"
#include "app/core/AppControllerToolbarChanges.h"
#include "app/core/NotificationRecords.h"
#include "app/core/URLCommandHandler.h"
#include "compiler/SWCompanionController.h"
#include "model/Generator.h"
#include "support/CompletionRecorder.h"
#include "support/StoreFaults.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qmtest::NotificationRecorder;

// The names of the notifications the recorders listen for; the tests compare each posted name with
// these.
const std::string kSharedDataUpdate = "sharedDataUpdate";
const std::string kExtensionUpdate = "extensionUpdate";
const std::string kProfileActivation = "profileActivation";

// The ID under which the store keeps p1's rule for an action. The rule made with createNew in the
// fixture is found under it, and pending rows are expected to merge into it.
std::string websiteRuleID(BlockerAction action, const std::string& blockerProfileID)
{
    return qm::Generator::customRuleID(action, blockerProfileID);
}

// A row as the toolbar extension leaves it in the shared store: always for "p1", with the
// placeholder rule ID "pending". The hub is expected to fold it into p1's rule for the action, not
// store it under that ID.
qm::SWSharedCustomRule pendingWebsiteRow(BlockerAction action, const std::string& domains)
{
    qm::SWSharedCustomRule row;
    row.setRuleID("pending");
    row.setAction(action);
    row.setBlockerProfileID("p1");
    row.setDomains(domains);
    return row;
}

// "p1" active, with a block-websites rule for "kept.example"; "p2" shown in
// the sidebar; "defaultProfile".
class HubToolbarTest : public qmtest::HubTest {
protected:
    HubToolbarTest()
    {
        // Leaving this build's state first makes the start a normal one and restores "p2" as the
        // sidebar selection. Profiles are added oldest first, so "defaultProfile" is the oldest.
        leaveStateOfThisBuild(
            [](qm::AppStateData& data) { data.restoration.set("profilesSelection", "p2"); });
        addProfile("defaultProfile");
        addProfile("p1");
        addProfile("p2");
        auto rule = std::make_shared<qm::CustomRule>(
            qm::CustomRule::createNew(BlockerAction::blockWebsites, "p1"));
        rule->setAction(BlockerAction::blockWebsites);
        rule->setFilter(".*");
        rule->setDomains("kept.example");
        addCustomRules({rule});
        storeActiveProfileID("p1");
        // p1's rules are left compiled and served before the start, so the hub begins from what a
        // clean run would leave.
        leaveCompiledRules("p1");
        // The hub starts and settles last, so each test begins with the start-up work finished.
        m_hubUnderTest = startHubAndSettle();
    }

    qm::CustomRulePtr storedRule(BlockerAction action)
    {
        // Reads through the hub's own database. A null result means the hub holds no rule for that
        // action.
        return m_hubUnderTest->database().getCustomRule(websiteRuleID(action, "p1")).value();
    }

    std::shared_ptr<qm::AppController> m_hubUnderTest;
};

TEST_F(HubToolbarTest, AWebsiteBlockedInTheToolbarJoinsTheProfilesRule)
{
    auto& hub = *m_hubUnderTest;
    hub.recompileService().updateSharedData(qm::SharedDataMode::websitesStatus);
    NotificationRecorder recorder({kSharedDataUpdate, kExtensionUpdate});

    // The toolbar extension, in its own process, on its own connection.
    qm::SWSharedDatabase extensionStore;
    // The extension's own store object and the test's distributed centre stand in for another
    // process. setupStatus runs before any rule is made.
    qm::SWCompanionController companion(extensionStore, m_services.distributedCenter());
    companion.setupStatus();
    int completions = 0;
    // Both completions must have run before these calls return, as the assertion just after them
    // requires.
    companion.createBlockWebsiteCustomRule("https://new.example/page",
                                           [&](const auto&) { ++completions; });
    companion.createSecureWebsiteCustomRule("https://secure.example/",
                                            [&](const auto&) { ++completions; });
    ASSERT_EQ(completions, 2);

    // settle pumps the main queue and moves the manual clock on until the condition holds. It
    // returns false after a minute of clock time.
    ASSERT_TRUE(settle([&] {
        return recorder.count(kExtensionUpdate) > 0 && storedRule(BlockerAction::secureWebsites);
    }));

    // The new host is put in front of the kept one with a comma: "new.example" and "kept.example"
    // give "new.example,kept.example". The URL's path is not kept.
    EXPECT_EQ(storedRule(BlockerAction::blockWebsites)->domains(), "new.example,kept.example");
    EXPECT_EQ(storedRule(BlockerAction::secureWebsites)->domains(), "secure.example");
    // The block rule was merged into the existing one and the secure rule was new, so p1 has two
    // rules and no pending rows remain.
    EXPECT_EQ(customRules("p1").size(), 2u);
    EXPECT_EQ(pendingRuleCount(), 0u);
    const auto posted = recorder.posted();
    ASSERT_GE(posted.size(), 2u);
    // The shared data update comes first and carries both the current and the new data. The
    // extension update follows with select set to true, and the hub posts both on the main thread.
    EXPECT_EQ(posted[0].name, kSharedDataUpdate);
    EXPECT_TRUE(posted[0].userInfo.contains("currentSharedData"));
    EXPECT_TRUE(posted[0].userInfo.contains("sharedData"));
    EXPECT_EQ(posted[1].name, kExtensionUpdate);
    EXPECT_EQ(posted[1].userInfo, (platform::PlistDictionary{{"select", true}}));
    for (const auto& notification : posted) {
        EXPECT_EQ(notification.object, &hub);
        EXPECT_TRUE(notification.onMainThread);
    }
}

TEST_F(HubToolbarTest, ARuleWhoseSaveFailsStaysPendingForTheNextTakeover)
{
    addPendingRules({pendingWebsiteRow(BlockerAction::allowWebsites, "saved.example")});
    {
        // Holding a lock on the hub's store file makes the save fail. The lock is released at the
        // end of this block, before the second attempt.
        const qmtest::ScopedStoreLock lock(m_hubUnderTest->database().path());
        ASSERT_TRUE(lock.held());
        qmtest::CompletionRecorder<bool> completion;
        m_hubUnderTest->processExtensionUpdate(std::nullopt, false, completion.handler());
        // The first attempt is awaited inside the block, so it runs while the lock is held.
        ASSERT_TRUE(completion.waitForCall());
    }
    // The failed save leaves the row pending and stores no rule; the next takeover picks the row
    // up.
    EXPECT_EQ(pendingRuleCount(), 1u);
    EXPECT_FALSE(storedRule(BlockerAction::allowWebsites));

    qmtest::CompletionRecorder<bool> again;
    m_hubUnderTest->processExtensionUpdate(std::nullopt, false, again.handler());
    ASSERT_TRUE(again.waitForCall());
    EXPECT_EQ(pendingRuleCount(), 0u);
    ASSERT_TRUE(storedRule(BlockerAction::allowWebsites));
    EXPECT_EQ(storedRule(BlockerAction::allowWebsites)->domains(), "saved.example");
}

TEST_F(HubToolbarTest, ASignalFromAnotherSenderIsIgnored)
{
    addPendingRules({pendingWebsiteRow(BlockerAction::blockWebsites, "other.example")});

    // A sender name other than the extension's schedules no delayed work, and the pending row
    // stays.
    m_hubUnderTest->processExtensionUpdateNotification("SomethingElse");
    m_main.pump();

    EXPECT_EQ(m_clock.waitingCount(), 0u);
    EXPECT_EQ(pendingRuleCount(), 1u);
}

TEST_F(HubToolbarTest, ARecordNamingAGoneProfileLeavesTheDefaultProfileActive)
{
    // The shared record names a profile that does not exist.
    storeActiveProfileID("gone");
    NotificationRecorder recorder({kSharedDataUpdate});
    qmtest::CompletionRecorder<bool> completion;

    m_hubUnderTest->processExtensionUpdate(std::nullopt, false, completion.handler());
    // Exactly one shared data update is awaited. The fallback to "defaultProfile" must then show
    // in the stored record, in the hub and in the notification's currentSharedData.
    ASSERT_TRUE(settle([&] { return recorder.count(kSharedDataUpdate) == 1; }));

    ASSERT_TRUE(completion.waitForCall());
    EXPECT_TRUE(std::get<0>(completion.arguments()));
    EXPECT_EQ(storedSharedData().activeProfileID(), "defaultProfile");
    EXPECT_EQ(m_hubUnderTest->sharedData().activeProfileID(), "defaultProfile");
    ASSERT_TRUE(m_hubUnderTest->activeProfile());
    EXPECT_EQ(m_hubUnderTest->activeProfile()->blockerProfileID(), "defaultProfile");
    const auto current = qm::sharedDataFromValue(
        recorder.last(kSharedDataUpdate)->userInfo.find("currentSharedData"));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->activeProfileID(), "defaultProfile");
}

// The URL commands that take the common path.
class HubURLCommandTest : public HubToolbarTest, public testing::WithParamInterface<std::string> {
protected:
    // What a command leaves once its refresh has reloaded the toolbar's page.
    void handle(const std::string& url)
    {
        // m_delegate's address only identifies the delegate. The wait holds until one profile
        // activation is posted and the stored record's reload is 1; a last pump delivers posts
        // queued behind that.
        qm::URLCommandHandler(std::make_shared<qm::AppControllerToolbarChanges>(m_hubUnderTest),
                              &m_delegate)
            .handleURLEvent(url);
        ASSERT_TRUE(settle([&] {
            return m_recorder.count(kProfileActivation) == 1 && storedSharedData().reload() == 1;
        }));
        m_main.pump();
    }

    int m_delegate = 0;
    // Members are built after the base fixture has started and settled the hub, so start-up posts
    // are not recorded.
    NotificationRecorder m_recorder{{kSharedDataUpdate, kExtensionUpdate, kProfileActivation}};
};

TEST_P(HubURLCommandTest, RefreshesTheActiveProfileAndTellsThePages)
{
    const auto& command = GetParam();

    handle("quillmere://" + command);

    const auto activation = m_recorder.last(kProfileActivation);
    EXPECT_EQ(activation->userInfo, (platform::PlistDictionary{{"status", true}}));
    // Nothing was pending and the record is unchanged: the delegate tells the pages.
    std::vector<NotificationRecorder::Posted> pages;
    // Every post here comes from the delegate; only the page posts are checked for the main
    // thread.
    for (const auto& notification : m_recorder.posted()) {
        EXPECT_EQ(notification.object, &m_delegate);
        if (notification.name != kProfileActivation) {
            EXPECT_TRUE(notification.onMainThread);
            pages.push_back(notification);
        }
    }
    // Exactly two page posts: an empty shared data update, then the extension update naming the
    // command.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].name, kSharedDataUpdate);
    EXPECT_TRUE(pages[0].userInfo.empty());
    EXPECT_EQ(pages[1].name, kExtensionUpdate);
    EXPECT_EQ(pages[1].userInfo, (platform::PlistDictionary{{"command", command}}));
    // The selection, restored as "p2" by the fixture, ends on the active profile "p1".
    EXPECT_EQ(m_hubUnderTest->selectedProfile()->blockerProfileID(), "p1");
    EXPECT_TRUE(m_hubUnderTest->recompileService().checkSelectedProfileActive());
    EXPECT_TRUE(appliedList());
}

// These six commands take the common path; "open" is tested below and is expected to do nothing.
INSTANTIATE_TEST_SUITE_P(Commands, HubURLCommandTest,
                         testing::Values("status", "activate", "blockwebsite", "securewebsite",
                                         "whitelistwebsite", "visual"));

TEST_F(HubURLCommandTest, PendingRulesAreAnnouncedByTheHubWithTheCommand)
{
    // With a row pending, the hub posts instead of the delegate, and the command travels in the
    // extension update.
    addPendingRules({pendingWebsiteRow(BlockerAction::blockWebsites, "new.example")});

    handle("quillmere://blockwebsite");
    // handle() has already seen the activation; this waits further for the hub's extension update.
    ASSERT_TRUE(settle([&] { return m_recorder.count(kExtensionUpdate) == 1; }));

    EXPECT_EQ(storedRule(BlockerAction::blockWebsites)->domains(), "new.example,kept.example");
    const auto update = m_recorder.last(kExtensionUpdate);
    EXPECT_EQ(update->object, m_hubUnderTest.get());
    EXPECT_EQ(update->userInfo, (platform::PlistDictionary{{"command", "blockwebsite"}}));
    const auto shared = m_recorder.last(kSharedDataUpdate);
    EXPECT_EQ(shared->object, m_hubUnderTest.get());
    EXPECT_TRUE(shared->userInfo.contains("currentSharedData"));
}

TEST_F(HubURLCommandTest, AProfileActivatedInTheToolbarIsAdopted)
{
    // The stored record names "p2" before the command arrives. The hub adopts it in its active
    // profile and app state, and posts no extension update.
    storeActiveProfileID("p2");

    handle("quillmere://activate");

    EXPECT_EQ(m_hubUnderTest->activeProfile()->blockerProfileID(), "p2");
    EXPECT_EQ(m_hubUnderTest->appState().snapshot().activeProfileID, "p2");
    const auto shared = m_recorder.last(kSharedDataUpdate);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->object, m_hubUnderTest.get());
    EXPECT_EQ(m_recorder.count(kExtensionUpdate), 0u);
}

TEST_F(HubURLCommandTest, OpenAndMalformedURLsDoNothing)
{
    // The cases are "open", a host holding a further scheme, a URL without "//", and an empty
    // string. None of them may schedule work, and after a pump nothing may be posted.
    for (const auto* url : {"quillmere://open", "quillmere://a://b", "quillmere:status", ""}) {
        SCOPED_TRACE(url);
        qm::URLCommandHandler(std::make_shared<qm::AppControllerToolbarChanges>(m_hubUnderTest),
                              &m_delegate)
            .handleURLEvent(url);
        EXPECT_EQ(m_clock.waitingCount(), 0u);
    }
    m_main.pump();
    EXPECT_TRUE(m_recorder.posted().empty());
}

} // namespace
