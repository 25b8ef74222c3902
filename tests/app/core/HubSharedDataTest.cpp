// The hub's shared-status refreshes, its recompilation entry, the switch back
// to the default profile, and its alerts and URLs.

#include "CompilerTestSupport.h"
#include "HubTestSupport.h"
#include "app/core/NotificationRecords.h"
#include "compiler/RuleController.h"
#include "compiler/SWCompanionController.h"
#include "platform/ApplicationNotifications.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWProfileDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "support/Polling.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/StoreFaults.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <sqlite3.h>
#include <thread>

#include <gtest/gtest.h>

namespace {

using qm::AppController;
using qm::BlockerAction;
using qm::ReloadOperation;
using qm::ReloadType;
using qmtest::NotificationRecorder;

using qmtest::kReloadActivity;

// Makes a website rule the way the rule form does: a catch-all filter scoped to example.com, with
// the given action and active flag.
qm::CustomRulePtr websiteRule(BlockerAction action, const std::string& blockerProfileID,
                              std::int64_t active)
{
    auto rule =
        std::make_shared<qm::CustomRule>(qm::CustomRule::createNew(action, blockerProfileID));
    rule->setAction(action);
    // Any address of the websites, as the rule form makes website rules.
    rule->setFilter(".*");
    rule->setDomains("example.com");
    rule->setActive(active);
    return rule;
}

// The user was told of a failed reload once.
void expectOneReloadingFailedAlert(const qmtest::RecordingAlerts& recorded)
{
    // A failed ASSERT here leaves only this helper.
    const auto alerts = recorded.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Reloading Failed.");
}

// Profiles "p1" (active and selected; one block-websites rule in force, and an
// allow-websites rule switched off over an older one in force; compiled and
// served), "p2" and "defaultProfile", stored at the times 100, 200 and 300;
// the clock reads 500 afterwards.
class HubSharedDataTest : public qmtest::HubTest {
protected:
    // The clock is set before each add, so the stored times decide the order. p1 at 100, p2 at 200
    // and defaultProfile at 300 make the profile lists newest first. The allow rule switched off
    // at 150 is newer than the active one at 100, so the newest allow rule is off. The hub starts
    // at 500, after everything is stored.
    HubSharedDataTest()
    {
        // profilesSelection names p1, so the hub starts with p1 selected as well as active.
        leaveStateOfThisBuild(
            [](qm::AppStateData& data) { data.restoration.set("profilesSelection", "p1"); });
        m_now = 100;
        addProfile("p1", "One, and more");
        addCustomRules({websiteRule(BlockerAction::blockWebsites, "p1", 1)});
        addCustomRules({websiteRule(BlockerAction::allowWebsites, "p1", 1)});
        m_now = 150;
        addCustomRules({websiteRule(BlockerAction::allowWebsites, "p1", 0)});
        m_now = 200;
        addProfile("p2", "Two");
        m_now = 300;
        addProfile("defaultProfile", "Default Profile");
        storeActiveProfileID("p1");
        leaveCompiledRules("p1");
        m_now = 500;
        m_hubUnderTest = startHubAndSettle();
    }

    // A record whose every field shows whether a refresh wrote it.
    static qm::SWSharedData baseline()
    {
        // The placeholder values "x" and "-1,-1,-1", with timestamps 10 and 20 and reload 0, are
        // never what a refresh writes, so each field shows whether the refresh touched it.
        qm::SWSharedData sharedData;
        sharedData.setActiveProfileID("p1");
        sharedData.setTimestamps("10.000000,20.000000");
        sharedData.setProfiles("x");
        sharedData.setProfileIDs("x");
        sharedData.setProfileUpdates("x");
        sharedData.setDomainStatus("-1,-1,-1");
        sharedData.setReload(0);
        return sharedData;
    }

    // Atomic because the hub's worker threads read the clock while the test thread may set it.
    std::atomic<double> m_now = 0;
    // Declared after m_now so it is destroyed first, and the override never reads a destroyed
    // m_now.
    platform::ScopedClockOverride m_clock{[this] { return m_now.load(); }};
    std::shared_ptr<AppController> m_hubUnderTest;
};

struct ModeCase {
    std::string name;
    std::int64_t mode;
    bool selectedIsActive;
    std::string timestamps;
    std::string profiles;
    std::string profileIDs;
    std::string profileUpdates;
    std::string domainStatus;
    std::int64_t reload;
};

class HubSharedDataModesTest : public HubSharedDataTest,
                               public testing::WithParamInterface<ModeCase> {};

// Selecting p2 changes only whether the page reload is requested. The websites' status always
// describes the active profile p1.
TEST_P(HubSharedDataModesTest, RefreshesTheFieldsOfTheMode)
{
    const auto& expected = GetParam();
    auto& hub = *m_hubUnderTest;
    if (!expected.selectedIsActive) {
        hub.setSelectedProfile(hub.database().getBlockerProfile("p2").value());
    }
    storeSharedData(baseline());

    hub.recompileService().updateSharedData(expected.mode);

    const auto stored = storedSharedData();
    EXPECT_EQ(stored.timestamps(), expected.timestamps);
    EXPECT_EQ(stored.profiles(), expected.profiles);
    EXPECT_EQ(stored.profileIDs(), expected.profileIDs);
    EXPECT_EQ(stored.profileUpdates(), expected.profileUpdates);
    EXPECT_EQ(stored.domainStatus(), expected.domainStatus);
    EXPECT_EQ(stored.reload(), expected.reload);
    // The hub's copy is what the store holds.
    EXPECT_EQ(qm::sharedDataValue(hub.sharedData()), qm::sharedDataValue(stored));
}

// Traces: mode 1 writes the first timestamp and "1,0,-1" (block rule on, newest allow rule off, no
// secure rule), plus reload 1 when the selected profile is active. Mode 2 writes the second
// timestamp and the lists newest first, with the comma in "One, and more" turned into a space.
// Mode 4 only asks for the page reload. Mode 3 writes nothing, so modes are matched one by one and
// are not combined as bits.
INSTANTIATE_TEST_SUITE_P(
    Modes, HubSharedDataModesTest,
    testing::Values(
        ModeCase{"WebsitesStatus", 1, true, "500.000000,20.000000", "x", "x", "x", "1,0,-1", 1},
        ModeCase{"WebsitesStatusOfAnotherSelection", 1, false, "500.000000,20.000000", "x", "x",
                 "x", "1,0,-1", 0},
        ModeCase{"ProfileLists", 2, true, "10.000000,500.000000",
                 "Default Profile,Two,One  and more", "defaultProfile,p2,p1",
                 "300.000000,200.000000,100.000000", "-1,-1,-1", 0},
        ModeCase{"PageReload", 4, true, "10.000000,20.000000", "x", "x", "x", "-1,-1,-1", 1},
        ModeCase{"Other", 3, true, "10.000000,20.000000", "x", "x", "x", "-1,-1,-1", 0}),
    [](const testing::TestParamInfo<ModeCase>& paramInfo) { return paramInfo.param.name; });

// While it lives, the store's connection waits for a lock another connection
// holds (a minute at most) and says that it waits.
class WaitingConnection {
public:
    // The handler is installed on the store's own queue, where its connection is used, so it never
    // races the store's jobs.
    explicit WaitingConnection(qm::SWDatabase& store)
        : m_store(store)
    {
        m_store.queue().sync(
            [this] { sqlite3_busy_handler(m_store.connection(), &WaitingConnection::busy, this); });
    }
    // sqlite3_busy_timeout replaces the test's busy handler, which puts back the store's usual
    // wait.
    ~WaitingConnection()
    {
        m_store.queue().sync([this] {
            sqlite3_busy_timeout(m_store.connection(), qm::SWDatabase::kBusyTimeoutMilliseconds);
        });
    }
    WaitingConnection(const WaitingConnection&) = delete;
    WaitingConnection& operator=(const WaitingConnection&) = delete;

    bool waits() const { return m_waits; }
    void forget() { m_waits = false; }

private:
    // SQLite calls this while the lock is held. Returning 1 retries after a 1 ms sleep and
    // returning 0 gives up with SQLITE_BUSY, so the wait is bounded by m_deadline.
    static int busy(void* connection, int)
    {
        auto& waiting = *static_cast<WaitingConnection*>(connection);
        // Atomic, because the store's queue sets it and the test thread polls it.
        waiting.m_waits = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::chrono::steady_clock::now() < waiting.m_deadline ? 1 : 0;
    }

    qm::SWDatabase& m_store;
    std::atomic<bool> m_waits = false;
    // Fixed when the object is built, so the single minute covers every wait in the test, not each
    // one separately.
    const std::chrono::steady_clock::time_point m_deadline =
        std::chrono::steady_clock::now() + std::chrono::minutes(1);
};

// An import holds the profile store while the hub refreshes the shared
// status: the hub reads what the refresh needs before it takes the shared
// store's write lock, so the toolbar's changes meanwhile are stored, and the
// websites' status written is that of the profile the row names then.
TEST_F(HubSharedDataTest, TheToolbarsChangesAreStoredWhileTheHubWaitsForTheProfileStore)
{
    using Command = std::function<void(qm::SWCompanionController&,
                                       const qm::SWCompanionController::Completion&)>;
    const Command switchBlocking = [](auto& companion, const auto& done) {
        companion.changeStatus(done);
    };
    const Command activateP2 = [](auto& companion, const auto& done) {
        companion.activateProfile("p2", done);
    };
    const struct {
        const char* name;
        std::int64_t mode;
        Command toolbar;
        std::string activeProfileID;
        std::int64_t status;
        std::string profileIDs;
        std::string domainStatus;
        std::int64_t reload;
    } cases[] = {
        {"profile lists beside the blocking switch", qm::SharedDataMode::profileLists,
         switchBlocking, "p1", 0, "defaultProfile,p2,p1", "-1,-1,-1", 0},
        {"websites' status beside the blocking switch", qm::SharedDataMode::websitesStatus,
         switchBlocking, "p1", 0, "x", "1,0,-1", 1},
        {"websites' status beside a profile change", qm::SharedDataMode::websitesStatus, activateP2,
         "p2", 1, "x", "-1,-1,-1", 0},
    };
    auto& hub = *m_hubUnderTest;
    // The toolbar gets its own shared-store connection and its own notification center, as the
    // companion process would have.
    qm::SWSharedDatabase toolbarStore;
    const qmtest::TempDir centerFolder;
    platform::DistributedNotificationCenter toolbarCenter(centerFolder.path());
    // Lets the test see when the hub's refresh is blocked on the profile store, and keeps it
    // waiting there instead of failing on the usual timeout.
    WaitingConnection hubsProfileStore(hub.database());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeSharedData(baseline());
        qm::SWCompanionController companion(toolbarStore, toolbarCenter);
        std::optional<platform::Error> toolbarError;
        std::thread refresh;
        {
            const qmtest::ScopedStoreLock import(hub.database().path(),
                                                 qmtest::StoreLock::exclusive);
            ASSERT_TRUE(import.held());
            // Clears the flag left by the previous case, so the poll below waits for this case's
            // refresh.
            hubsProfileStore.forget();
            refresh = std::thread([&] { hub.recompileService().updateSharedData(c.mode); });
            // The toolbar acts only once the refresh is known to be blocked on the profile store,
            // before it has taken the shared store's write lock.
            EXPECT_TRUE(qmtest::pollUntil([&] { return hubsProfileStore.waits(); }));
            c.toolbar(companion, [&](std::optional<platform::Error> error) {
                toolbarError = std::move(error);
            });
        }
        refresh.join();

        // The streamed description is evaluated only when the expectation fails, that is, when
        // toolbarError holds a value.
        EXPECT_FALSE(toolbarError) << toolbarError->description();
        const auto stored = storedSharedData();
        // The toolbar's change survives the refresh. In the profile-change case p2 has no website
        // rules, which gives "-1,-1,-1", and the page reload stays 0 because the selected p1 is no
        // longer active.
        EXPECT_EQ(stored.activeProfileID(), c.activeProfileID);
        EXPECT_EQ(stored.status(), c.status);
        EXPECT_EQ(stored.profileIDs(), c.profileIDs);
        EXPECT_EQ(stored.domainStatus(), c.domainStatus);
        EXPECT_EQ(stored.reload(), c.reload);
        EXPECT_EQ(qm::sharedDataValue(hub.sharedData()), qm::sharedDataValue(stored));
    }
    EXPECT_TRUE(m_alerts->alerts().empty());
}

// Each action is judged by its newest rule. Block has one rule, on, giving "1". Allow's newest
// rule, from 150, is off, giving "0" despite the older active one. Secure has no rule and a null
// profile has none either, each giving "-1".
TEST_F(HubSharedDataTest, DomainStatusCountsTheNewestRuleOfEachAction)
{
    auto& hub = *m_hubUnderTest;
    const auto p1 = hub.database().getBlockerProfile("p1").value();

    EXPECT_EQ(hub.recompileService().getDomainStatus(p1, BlockerAction::blockWebsites), "1");
    EXPECT_EQ(hub.recompileService().getDomainStatus(p1, BlockerAction::allowWebsites), "0");
    EXPECT_EQ(hub.recompileService().getDomainStatus(p1, BlockerAction::secureWebsites), "-1");
    EXPECT_EQ(hub.recompileService().getDomainStatus(nullptr, BlockerAction::blockWebsites), "-1");
}

TEST_F(HubSharedDataTest, EditingAnotherProfileWritesTheListsAndReloadsNothing)
{
    auto& hub = *m_hubUnderTest;
    const auto p2 = hub.database().getBlockerProfile("p2").value();
    // p2 is changed only in memory and then selected, so the rebuild uses this copy with wrImages
    // on.
    p2->setWrImages(1);
    hub.setSelectedProfile(p2);
    NotificationRecorder recorder({"profileUpdate", kReloadActivity});

    hub.reloadProfileRules(p2, ReloadType::wrImages, ReloadOperation::add, true, {});
    // Waits until kReloadActivity has been posted twice, after which the job is taken as finished.
    ASSERT_TRUE(settle([&] { return recorder.count(kReloadActivity) == 2; }));

    const auto update = recorder.last("profileUpdate");
    ASSERT_TRUE(update);
    // The profileUpdate notification carries the archived profile, and it is p2, the profile that
    // was edited.
    const auto profile =
        qm::unarchivedRecord<qm::BlockerProfile>(update->userInfo.find("blockerProfile"));
    ASSERT_TRUE(profile);
    EXPECT_EQ((*profile)->blockerProfileID(), "p2");
    EXPECT_EQ(compiledRuleCount("p2"), 1);
    const auto stored = storedSharedData();
    EXPECT_EQ(stored.profileIDs(), "defaultProfile,p2,p1");
    EXPECT_EQ(stored.reload(), 0);
    // Only the profile lists and the second timestamp are written. The page reload stays 0 and
    // nothing is applied in the browser, since p2 is not active.
    EXPECT_EQ(stored.timestamps(), "0,500.000000");
    EXPECT_FALSE(appliedList());
}

TEST_F(HubSharedDataTest, RefreshingTheActiveProfileAsksTheToolbarToReloadItsPage)
{
    auto& hub = *m_hubUnderTest;

    // A refresh of the active, selected profile reloads its list, writes both timestamps and the
    // websites' status, and requests the page reload.
    hub.reloadProfileRules(hub.activeProfile(), ReloadType::profile, ReloadOperation::refresh,
                           false, {});
    ASSERT_TRUE(settle([&] { return storedSharedData().reload() == 1; }));

    const auto stored = storedSharedData();
    EXPECT_EQ(stored.timestamps(), "500.000000,500.000000");
    EXPECT_EQ(stored.domainStatus(), "1,0,-1");
    EXPECT_TRUE(appliedList());
    EXPECT_TRUE(m_alerts->alerts().empty());
}

// Another process holds the active profile's store past the busy time-out
// while its list is written: the list stays byte for byte and the user is
// told the reload failed.
TEST_F(HubSharedDataTest, ABusyProfileStoreKeepsTheListAndShowsReloadingFailed)
{
    auto& hub = *m_hubUnderTest;
    // A first refresh writes the list that the locked attempt must leave byte for byte.
    hub.reloadProfileRules(hub.activeProfile(), ReloadType::profile, ReloadOperation::refresh,
                           false, {});
    ASSERT_TRUE(settle([&] { return storedSharedData().reload() == 1; }));
    const auto listFile = qmtest::ruleListFile("p1");
    const auto before = platform::readFileText(listFile, platform::kMaxRuleListFileSize);
    ASSERT_TRUE(before);
    ASSERT_TRUE(m_alerts->alerts().empty());
    {
        const qmtest::ScopedStoreLock lock(qmtest::profileStoreFile("p1"),
                                           qmtest::StoreLock::exclusive);
        ASSERT_TRUE(lock.held());
        hub.reloadProfileRules(hub.activeProfile(), ReloadType::profile, ReloadOperation::refresh,
                               false, {});
        // The wait stays inside the lock's scope, so the job meets the held store and fails before
        // the lock is lifted.
        ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    }
    m_main.pump();

    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Reloading Failed.");
    EXPECT_EQ(platform::readFileText(listFile, platform::kMaxRuleListFileSize), before);
}

// The compiled rules cannot be written (the disk is full): the user is told
// the reload failed, and the compiled store keeps its rows.
TEST_F(HubSharedDataTest, AFailedCompileStepShowsReloadingFailedAndKeepsTheCompiledRules)
{
    // Before the job opens the profile's store, so that its writes pass through the seam.
    qmtest::installStoreFaultSeam();
    auto& hub = *m_hubUnderTest;
    // The compiled row count to compare against after the failed write.
    const auto rowsBefore = qm::SWProfileDatabase("p1").getProfileRulesCount();
    ASSERT_TRUE(rowsBefore);
    {
        // The first write to the profile store's journal fails with SQLITE_FULL. struck() confirms
        // that the compile really reached it, so the kept rows are not just a sign that nothing
        // ran.
        const qmtest::ScopedStoreFault full(qm::profileRulesDatabaseFileName("p1") + "-journal",
                                            qmtest::FileOperation::write, 1, SQLITE_FULL);
        hub.reloadProfileRules(hub.activeProfile(), ReloadType::wrImages, ReloadOperation::add,
                               false, {});
        ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
        EXPECT_TRUE(full.struck());
    }
    m_main.pump();

    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Reloading Failed.");
    EXPECT_EQ(qm::SWProfileDatabase("p1").getProfileRulesCount(), rowsBefore);
}

// Search rows written behind that failed (the disk is full) are told once,
// on the main thread.
TEST_F(HubSharedDataTest, SearchRowsWrittenBehindThatFailedAreTold)
{
    auto& search = m_services.searchDatabase();
    // The search store is the notification's object, telling which store's write-behind failed.
    platform::defaultCenter().post(std::string(qm::SWSearchDatabase::kWriteBehindFailed), &search);
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    m_main.pump();

    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "The search could not be updated.");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(m_alerts->allOnMainThread());
}

TEST_F(HubSharedDataTest, AFailedReloadShowsOneAlertOnTheMainThread)
{
    auto& hub = *m_hubUnderTest;
    // With the content blocker off, every reload fails.
    disableContentBlocker();

    hub.reloadProfileRules(hub.activeProfile(), ReloadType::profile, ReloadOperation::refresh,
                           false, {});
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    // Also waits for the shared status to be written, so a late alert from that write would be
    // counted too. The result is ignored because only the alerts are checked.
    settle([&] { return storedSharedData().reload() == 1; });
    m_main.pump();

    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Reloading Failed.");
    EXPECT_EQ(alerts[0].informativeText,
              "Please try the last operation again. If the problem persists then one or more "
              "custom rules could have caused reloading to fail.");
    EXPECT_EQ(alerts[0].style, qm::AlertStyle::informational);
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(m_alerts->allOnMainThread());
}

// A full disk: the active profile's list cannot be saved, so the browser is
// not asked to load the older one on disk, and the user hears of it.
TEST_F(HubSharedDataTest, AListThatCannotBeSavedShowsReloadingFailedAndKeepsTheAppliedList)
{
    auto& hub = *m_hubUnderTest;
    const auto applied = appliedList();
    constexpr std::string_view kOlderList =
        R"([{"action":{"type":"block"},"trigger":{"url-filter":"older"}}])";
    // The file holding p1's list in the group container. An older list is written there first, so
    // the test can show that this file is left as it was.
    const auto listFile = *platform::groupContainer(platform::Bundle::kGroupIdentifier) /
                          qm::kProfilesFolderName / qm::profileRuleListFileName("p1");
    ASSERT_TRUE(platform::replaceFileContents(
        listFile, {reinterpret_cast<const std::uint8_t*>(kOlderList.data()), kOlderList.size()}));

    {
        // Lifted once the reload's job has ended: its list is written under it.
        const qmtest::ScopedFileSizeLimit full(kOlderList.size());
        NotificationRecorder recorder({kReloadActivity});
        hub.reloadProfileRules(hub.activeProfile(), ReloadType::profile, ReloadOperation::refresh,
                               false, {});
        // Both activity posts must arrive inside the scope, so the job's write happens while the
        // limit holds.
        ASSERT_TRUE(settle([&] { return recorder.count(kReloadActivity) == 2; }));
        ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    }
    m_main.pump();

    // The shared status written beside the list may fail on the full disk
    // too, told by the same message once for its run of failures.
    const auto alerts = m_alerts->alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_LE(alerts.size(), 2u);
    for (const auto& alert : alerts) {
        EXPECT_EQ(alert.messageText, "Reloading Failed.");
    }
    EXPECT_EQ(platform::readFileText(listFile, platform::kMaxRuleListFileSize),
              std::string(kOlderList));
    // The list applied in the browser is unchanged: after the failed save, no reload was asked.
    EXPECT_EQ(appliedList(), applied);
}

TEST_F(HubSharedDataTest, TheDefaultProfileBecomesActiveOverTheStoredRecord)
{
    auto& hub = *m_hubUnderTest;
    // The toolbar switched blocking off after the hub last read the record.
    auto toolbarRecord = storedSharedData();
    // The stored record now differs from the hub's copy only in its status.
    toolbarRecord.setStatus(0);
    storeSharedData(toolbarRecord);

    // The switch is merged into the stored record rather than the hub's copy, so the toolbar's
    // status 0 survives. The selection stays on p1.
    hub.changeActiveProfile(false);

    const auto stored = storedSharedData();
    EXPECT_EQ(stored.activeProfileID(), "defaultProfile");
    EXPECT_EQ(stored.status(), 0);
    EXPECT_EQ(hub.activeProfile()->blockerProfileID(), "defaultProfile");
    EXPECT_EQ(hub.appState().snapshot().activeProfileID, "defaultProfile");
    EXPECT_EQ(hub.selectedProfile()->blockerProfileID(), "p1");
}

TEST_F(HubSharedDataTest, BecomingActiveTellsSyncTheConnection)
{
    NotificationRecorder recorder({"networkChanged"});
    // The connection flag the hub hands on when the application becomes active.
    m_hubUnderTest->setInternetConnection(true);

    platform::defaultCenter().post(std::string(platform::kApplicationDidBecomeActiveNotification));

    const auto changed = recorder.last("networkChanged");
    ASSERT_TRUE(changed);
    // The hub itself is the notification's object, and the flag travels in userInfo.
    EXPECT_EQ(changed->object, m_hubUnderTest.get());
    EXPECT_EQ(changed->userInfo, (platform::PlistDictionary{{"connection", true}}));
}

TEST_F(HubSharedDataTest, TheBrowsersStatusAnswerIsObservedAndChangesNothing)
{
    const auto before = storedSharedData();
    NotificationRecorder recorder(
        {"statusUpdate", "sharedDataUpdate", kReloadActivity, "networkChanged", "profileUpdate"});

    // The browser's status answer is only observed: no notification, no change to the shared
    // record, no alert.
    platform::defaultCenter().post(std::string(qm::RuleController::kBlockerStatusNotification));

    EXPECT_TRUE(recorder.posted().empty());
    EXPECT_EQ(qm::sharedDataValue(storedSharedData()), qm::sharedDataValue(before));
    EXPECT_TRUE(m_alerts->alerts().empty());
}

TEST_F(HubSharedDataTest, TheProfileCounterAdvancesAndIsSaved)
{
    // Each call hands out the current value and counts up, so after 2 and 3 the saved counter is
    // 4, the next value to hand out.
    EXPECT_EQ(m_hubUnderTest->getProfileCounter(), 2);
    EXPECT_EQ(m_hubUnderTest->getProfileCounter(), 3);
    EXPECT_EQ(qm::AppState::open(qm::AppState::stateFilePath())->snapshot().profilesCounter, 4);
}

TEST_F(HubSharedDataTest, AlertsCarryTheirTextsAndButtons)
{
    auto& hub = *m_hubUnderTest;
    std::vector<qm::ModalResponse> responses;
    const auto record = [&](qm::ModalResponse response) { responses.push_back(response); };

    // The okay alert has no handler, so four responses are recorded from five alerts. Each one is
    // the first button's return.
    hub.alerts().showOkayAlert("Done.", std::nullopt, nullptr);
    hub.alerts().showDeleteAlert("Delete it?", "It goes.", record);
    hub.alerts().showConfirmAlert(qm::AlertStyle::critical, "Sure?", "Really.", "Yes", "No",
                                  record);
    {
        // Within this scope the system reports version 10.15, and the extension alert is the
        // shorter one. After it, the same call shows the longer text with two buttons.
        platform::ScopedSystemOverride catalina({.operatingSystemVersion = {10, 15, 0}});
        hub.alerts().showExtensionAlert(record);
    }
    hub.alerts().showExtensionAlert(record);

    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 5u);
    EXPECT_EQ(alerts[0].informativeText, std::nullopt);
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alerts[1].style, qm::AlertStyle::warning);
    EXPECT_EQ(alerts[1].buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_EQ(alerts[2].style, qm::AlertStyle::critical);
    EXPECT_EQ(alerts[2].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(alerts[3].messageText, "The blocker extension is not enabled.");
    EXPECT_EQ(alerts[4].messageText, "Blocker extension not enabled.");
    EXPECT_EQ(alerts[4].informativeText, "Quillmere's blocker extension must be enabled. Please "
                                         "enable the extension from Safari's preferences.");
    EXPECT_EQ(alerts[4].buttons,
              (std::vector<std::string>{"Open Safari's Preferences", "Not Now"}));
    EXPECT_EQ(responses, std::vector<qm::ModalResponse>(4, qm::kAlertFirstButtonReturn));
}

TEST_F(HubSharedDataTest, OpensTheReviewPageAndOtherURLs)
{
    m_hubUnderTest->alerts().openURL("https://example.com/support/quillmere/mac/faq/");
    m_hubUnderTest->alerts().rateApp();

    // URLs are opened in the order asked, with the review page opened by rateApp.
    EXPECT_EQ(
        m_urlOpener->urls(),
        (std::vector<std::string>{"https://example.com/support/quillmere/mac/faq/",
                                  "https://apps.apple.com/app/id1590324768?action=write-review"}));
}

TEST_F(HubSharedDataTest, AURLThatFailsToOpenIsToldInAnAlert)
{
    const std::string faq = "https://example.com/support/quillmere/mac/faq/";
    m_hubUnderTest->alerts().openURL(faq);
    // Runs the main-queue work from opening before checking, so an alert about the first URL would
    // already be counted.
    platform::mainQueue().pump();
    EXPECT_TRUE(m_alerts->alerts().empty()) << "an opened URL tells nothing";

    // From here on opening fails, and the alert names the URL in its informative text.
    m_urlOpener->setOpeningFails(true);
    m_hubUnderTest->alerts().openURL(faq);
    platform::mainQueue().pump();

    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "The link could not be opened.");
    EXPECT_EQ(alerts[0].informativeText, faq + " could not be opened.");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
}

// A browser that never answers: the job gives up after its wait and the user
// hears of it, as of any failed reload.
class HubReloadWaitTest : public qmtest::HubTest {};

TEST_F(HubReloadWaitTest, AReloadWithoutAnAnswerShowsReloadingFailedOnceTheWaitIsOver)
{
    leaveStateOfThisBuild();
    addProfile("defaultProfile", "Default Profile");
    storeActiveProfileID("defaultProfile");
    std::atomic<int> requests = 0;
    // The reloader counts requests and never calls their completion. The 0.2 second wait is how
    // long the job waits before giving up.
    m_services.useReloader(
        [&requests](const std::string&, qm::BlockerReload::ReloadCompletion) { ++requests; }, 0.2);
    auto hub = startHubAndSettle();

    hub->reloadProfileRules(hub->activeProfile(), ReloadType::profile, ReloadOperation::refresh,
                            false, {});
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    m_main.pump();

    expectOneReloadingFailedAlert(*m_alerts);
    // One request and one alert: the job asked once, gave up when the wait ran out, and is no
    // longer reloading.
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(hub->ruleController().reloading());
}

} // namespace
