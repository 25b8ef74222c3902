// The hub's start paths: first launch, normal, upgraded and with a re-created
// shared store, and the profile shown by the preference "stateProfiles".

#include "HubTestSupport.h"
#include "model/Generator.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "storage/StoreStatements.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::Bundle;
using qm::AppStateData;
using qm::BlockerAction;
using qmtest::NotificationRecorder;

const std::string kSyncCheck = "syncCheck";
const std::string kSyncActivity = "syncActivity";
const std::string kAppUpdate = "appUpdate";
constexpr double kDay = 86400;

using qmtest::groupDefaults;

std::string currentVersion()
{
    return Bundle::infoDictionaryValue("CFBundleShortVersionString").value_or("");
}

std::string timestampAt(const std::string& timestamps, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t skipped = 0; skipped < index; ++skipped) {
        start = timestamps.find(',', start) + 1;
    }
    return timestamps.substr(start, timestamps.find(',', start) - start);
}

qm::SWSharedCustomRule pendingWebsiteRow(const std::string& blockerProfileID,
                                         const std::string& domains)
{
    qm::SWSharedCustomRule row;
    row.setRuleID("pending");
    row.setAction(BlockerAction::blockWebsites);
    row.setBlockerProfileID(blockerProfileID);
    row.setDomains(domains);
    return row;
}

class HubStartTest : public qmtest::HubTest {
protected:
    // A home of this build with the default profile and "p1" holding one rule.
    void storeDefaultProfileAndARuleOfP1()
    {
        leaveStateOfThisBuild();
        addProfile("defaultProfile", "Default Profile");
        addProfile("p1");
        auto rule = std::make_shared<qm::CustomRule>(
            qm::CustomRule::createNew(BlockerAction::blockContent, "p1"));
        rule->setFilter("tracker");
        addCustomRules({rule});
    }

    // What the shared store holds when "syncCheck" is posted.
    void watchSharedDataAtSyncCheck()
    {
        m_syncCheckObservation = platform::defaultCenter().addObserver(
            kSyncCheck, nullptr, [this](const platform::Notification&) {
                m_sharedDataAtSyncCheck.emplace(storedSharedData());
            });
    }

    std::optional<qm::SWSharedData> m_sharedDataAtSyncCheck;
    platform::NotificationCenter::Observation m_syncCheckObservation;
};

TEST_F(HubStartTest, FirstLaunchMakesTheDefaultProfileAndTakesOverPendingRules)
{
    addPendingRules({pendingWebsiteRow("defaultProfile", "ads.example")});
    groupDefaults().setInteger("blockingStatus", 2);
    // Registered before the recorder, so the record is taken before the
    // recorder counts the post that the test waits for.
    watchSharedDataAtSyncCheck();
    NotificationRecorder recorder({kSyncCheck, kSyncActivity, kAppUpdate});

    auto hub = startHub();
    ASSERT_TRUE(settle([&] { return recorder.count(kSyncCheck) == 1; }));

    EXPECT_EQ(groupDefaults().integerForKey("blockingStatus"), 0);
    ASSERT_TRUE(hub->selectedProfile());
    EXPECT_EQ(hub->selectedProfile()->blockerProfileID(), "defaultProfile");
    EXPECT_EQ(hub->selectedProfile()->name(), "Default Profile");
    ASSERT_TRUE(hub->activeProfile());
    EXPECT_EQ(hub->activeProfile()->blockerProfileID(), "defaultProfile");
    const auto rules = customRules("defaultProfile");
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->ruleID(),
              qm::Generator::customRuleID(BlockerAction::blockWebsites, "defaultProfile"));
    EXPECT_EQ(rules[0]->domains(), "ads.example");
    EXPECT_EQ(pendingRuleCount(), 0u);
    // The websites status is written after the takeover, before "syncCheck".
    ASSERT_TRUE(m_sharedDataAtSyncCheck);
    EXPECT_EQ(m_sharedDataAtSyncCheck->domainStatus(), "1,-1,-1");
    EXPECT_NE(timestampAt(m_sharedDataAtSyncCheck->timestamps(), 0), "0");
    EXPECT_EQ(recorder.names(), std::vector<std::string>{kSyncCheck});
    EXPECT_EQ(m_reviewPrompt->requests(), 0);
}

// Edits an earlier run committed while sync was on but did not journal (it
// was killed in between) are journalled by the start.
TEST_F(HubStartTest, AStartJournalsTheEditsLeftUnjournalled)
{
    leaveStateOfThisBuild();
    addProfile("p1");
    {
        qm::SWDataDatabase data;
        EXPECT_STORED(data.queue().sync([&] {
            return qm::runTransaction(data, [&] {
                return data.addUnjournalledChanges({{"p1", "gone"}, {}});
            });
        }));
    }
    m_services.syncOff().turnOnJournalled = true;
    NotificationRecorder recorder({kSyncCheck});

    auto hub = startHub();
    ASSERT_TRUE(settle([&] { return recorder.count(kSyncCheck) == 1; }));

    auto& journal = m_services.cloudDatabase();
    const auto saved = journal.getBlockerProfileRecord("p1").value();
    const auto deleted = journal.getBlockerProfileRecord("gone").value();
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(saved->operation, qm::SyncRecordOperation::save);
    EXPECT_EQ(deleted->operation, qm::SyncRecordOperation::delete_);
    const auto left = m_services.dataDatabase().queue().sync(
        [&] { return m_services.dataDatabase().getUnjournalledChangesInTurn(); });
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty());
}

TEST_F(HubStartTest, NormalStartShowsTheLastSelectionAndWritesNoStatus)
{
    leaveStateOfThisBuild(
        [](AppStateData& data) { data.restoration.set("profilesSelection", "p2"); });
    addProfile("p1");
    addProfile("p2");
    storeActiveProfileID("p1");
    NotificationRecorder recorder({kSyncCheck, kSyncActivity, kAppUpdate});

    auto hub = startHub();
    ASSERT_TRUE(settle([&] { return recorder.count(kSyncCheck) == 1; }));

    EXPECT_EQ(hub->selectedProfile()->blockerProfileID(), "p2");
    EXPECT_EQ(hub->activeProfile()->blockerProfileID(), "p1");
    EXPECT_FALSE(hub->recompileService().checkSelectedProfileActive());
    EXPECT_EQ(hub->appState().snapshot().activeProfileID, "p1");
    // The versions go into the hub's copy only.
    EXPECT_EQ(hub->sharedData().appVersion(), currentVersion());
    const auto stored = storedSharedData();
    EXPECT_EQ(stored.appVersion(), "");
    EXPECT_EQ(stored.timestamps(), "0,0");
    EXPECT_EQ(recorder.names(), std::vector<std::string>{kSyncCheck});
    EXPECT_EQ(compiledRuleCount("p1"), 0);
}

// A quit dropped the job of the rule added last: the next start compiles the
// active profile's rules again and the browser applies the saved ones.
TEST_F(HubStartTest, NormalStartAfterAQuitThatDroppedRuleJobsReloadsTheSavedRules)
{
    const auto filterRule = [](const std::string& filter) {
        auto rule = std::make_shared<qm::CustomRule>(
            qm::CustomRule::createNew(BlockerAction::blockContent, "p1"));
        rule->setAction(BlockerAction::blockContent);
        rule->setFilter(filter);
        rule->setActive(1);
        return rule;
    };
    leaveStateOfThisBuild();
    addProfile("p1");
    storeActiveProfileID("p1");
    addCustomRules({filterRule("kept")});
    leaveCompiledRules("p1");
    addCustomRules({filterRule("dropped")});
    NotificationRecorder recorder({"reloadActivity"});

    startHubAndSettle();
    ASSERT_TRUE(settle([&] { return recorder.count("reloadActivity") == 2; }));

    EXPECT_EQ(compiledRuleCount("p1"), 2);
    const auto applied = appliedList();
    ASSERT_TRUE(applied);
    EXPECT_NE(applied->find("dropped"), std::string::npos) << *applied;
    EXPECT_NE(applied->find("kept"), std::string::npos) << *applied;
    EXPECT_TRUE(m_alerts->alerts().empty());
}

TEST_F(HubStartTest, UpgradedStartRecompilesEveryProfileAndReloadsTheActiveOne)
{
    leaveStateOfBuild("330", [](AppStateData& data) {
        data.installTimestamp = platform::currentTimestamp() - 15 * kDay;
        data.rated = 0;
    });
    addProfile("p1", "One", [](qm::BlockerProfile& profile) { profile.setWrMedia(1); });
    addProfile("p2", "Two", [](qm::BlockerProfile& profile) { profile.setWrImages(1); });
    storeActiveProfileID("p1");
    NotificationRecorder recorder({kSyncCheck, kSyncActivity, kAppUpdate});

    auto hub = startHub();
    ASSERT_TRUE(settle([&] { return m_reviewPrompt->requests() == 1; }));

    ASSERT_EQ(recorder.names(), (std::vector<std::string>{kSyncCheck, kSyncActivity, kAppUpdate}));
    EXPECT_EQ(recorder.last(kSyncActivity)->userInfo,
              (platform::PlistDictionary{{"status", false}}));
    EXPECT_EQ(recorder.last(kAppUpdate)->userInfo, (platform::PlistDictionary{{"status", false}}));
    EXPECT_EQ(compiledRuleCount("p1"), 1);
    EXPECT_EQ(compiledRuleCount("p2"), 1);
    const auto applied = appliedList();
    ASSERT_TRUE(applied);
    EXPECT_NE(applied->find("\"media\""), std::string::npos);
    const auto stored = storedSharedData();
    EXPECT_EQ(stored.reload(), 1);
    EXPECT_NE(timestampAt(stored.timestamps(), 0), "0");
    // Builds up to 340 leave the active profile in the group defaults.
    EXPECT_EQ(groupDefaults().stringForKey("activeProfileID"), "p1");
    // The prompt is asked for once, and remembered.
    EXPECT_EQ(qm::AppState::open(qm::AppState::stateFilePath())->snapshot().rated, 1);
    hub->requestRateApp();
    EXPECT_EQ(m_reviewPrompt->requests(), 1);
}

TEST_F(HubStartTest, UpgradedStartWithinFourteenDaysOfInstallingAsksNoReview)
{
    // Builds up to 328 restart the fourteen days.
    leaveStateOfBuild("328", [](AppStateData& data) {
        data.installTimestamp = platform::currentTimestamp() - 15 * kDay;
    });
    addProfile("defaultProfile");
    NotificationRecorder recorder({kAppUpdate});

    auto hub = startHub();
    ASSERT_TRUE(settle([&] { return recorder.count(kAppUpdate) == 1; }));
    m_main.pump();

    EXPECT_EQ(m_reviewPrompt->requests(), 0);
    EXPECT_EQ(hub->appState().snapshot().rated, 0);
}

TEST_F(HubStartTest, ARecreatedSharedStoreGetsTheProfileListsBack)
{
    leaveStateOfThisBuild();
    addProfile("defaultProfile", "Default Profile");
    addProfile("p1", "Work, home");
    std::filesystem::remove(*platform::groupContainer(Bundle::kGroupIdentifier) / ".Shared" /
                            "shared_data");
    NotificationRecorder recorder({kSyncCheck});

    auto hub = startHub();
    ASSERT_TRUE(settle(
        [&] { return recorder.count(kSyncCheck) == 1 && !hub->sharedDatabase().restored(); }));

    const auto stored = storedSharedData();
    EXPECT_EQ(stored.profiles(), "Work  home,Default Profile");
    EXPECT_EQ(stored.profileIDs(), "p1,defaultProfile");
    EXPECT_NE(timestampAt(stored.timestamps(), 0), "0");
    EXPECT_NE(timestampAt(stored.timestamps(), 1), "0");
    EXPECT_EQ(hub->selectedProfile()->blockerProfileID(), "defaultProfile");
    EXPECT_TRUE(hub->recompileService().checkSelectedProfileActive());
    EXPECT_EQ(stored.reload(), 1);
    EXPECT_TRUE(appliedList());
}

TEST_F(HubStartTest, ARebuiltSearchStoreGetsEveryProfilesRowsBack)
{
    leaveStateOfThisBuild();
    addProfile("defaultProfile");
    addProfile("p1");
    auto rule = std::make_shared<qm::CustomRule>(
        qm::CustomRule::createNew(BlockerAction::blockContent, "p1"));
    rule->setFilter("tracker");
    addCustomRules({rule});
    std::filesystem::remove(qm::AppState::stateFilePath().parent_path() / "search");

    auto hub = startHub();

    EXPECT_EQ(hub->searchDatabase().getCustomRulesSearch("p1").size(), 1u);
    EXPECT_FALSE(hub->searchDatabase().restored());
}

// A process killed while it removed the profile "gone" committed the profile
// store and left the search rows with their unfinished mark: the start
// fills every stored profile's rows again and drops those of "gone".
TEST_F(HubStartTest, UnfinishedSearchWritesAreRepairedFromTheProfileStore)
{
    leaveStateOfThisBuild();
    addProfile("defaultProfile");
    for (const std::string profileID : {"p1", "gone"}) {
        addProfile(profileID);
        auto rule = std::make_shared<qm::CustomRule>(
            qm::CustomRule::createNew(BlockerAction::blockContent, profileID));
        rule->setFilter("tracker");
        addCustomRules({rule});
    }
    qm::SWDataDatabase data;
    EXPECT_STORED(data.queue().sync([&] {
        return qm::runTransaction(data, [&] {
            return qm::allOf([&] { return data.removeBlockerProfile("gone"); },
                             [&] { return data.removeCustomRulesByBlockerProfileIDs({"gone"}); });
        });
    }));
    const std::ofstream unfinished(qm::AppState::stateFilePath().parent_path() /
                                   "search-unfinished");

    auto hub = startHub();

    EXPECT_TRUE(hub->searchDatabase().getCustomRulesSearch("gone").empty());
    EXPECT_EQ(hub->searchDatabase().getCustomRulesSearch("p1").size(), 1u);
    EXPECT_FALSE(hub->searchDatabase().restored());
}

// The profile store was rebuilt from its template after the first launch:
// the default profile is made again and takes the place of the lost active one.
TEST_F(HubStartTest, ARebuiltDataStoreGetsTheDefaultProfileBackAsTheActiveOne)
{
    leaveStateOfThisBuild();
    addProfile("defaultProfile", "Default Profile");
    addProfile("p1");
    storeActiveProfileID("p1");
    std::filesystem::remove(qm::AppState::stateFilePath().parent_path() / "data");

    auto hub = startHubAndSettle();

    ASSERT_TRUE(hub->activeProfile());
    EXPECT_EQ(hub->activeProfile()->blockerProfileID(), "defaultProfile");
    EXPECT_EQ(hub->activeProfile()->name(), "Default Profile");
    EXPECT_EQ(storedSharedData().activeProfileID(), "defaultProfile");
    EXPECT_EQ(hub->database().getBlockerProfiles().value().size(), 1u);
}

// A file of the home overwritten before the start: the start keeps the
// damaged file aside, tells the person once where it is, and goes on with a
// new one. A new profile store loses the profiles and the search rows follow
// it; a new journal has sync journal the store again.
struct DamagedFileCase {
    std::string name;
    // The damaged file, in the folder of the settings.
    std::string file;
    std::size_t damagedBytes;
    // Where it is kept, in the same folder.
    std::string keptAs;
    std::string messageText;
    // What sync is told this start replaced.
    qm::ReplacedStores replaced;
    std::size_t profilesAfter;
    std::size_t searchRowsOfP1After;

    friend void PrintTo(const DamagedFileCase& testCase, std::ostream* stream)
    {
        *stream << testCase.name;
    }
};

class HubDamagedFileTest : public HubStartTest,
                           public testing::WithParamInterface<DamagedFileCase> {};

TEST_P(HubDamagedFileTest, IsKeptAsideAndToldOnce)
{
    const auto& c = GetParam();
    storeDefaultProfileAndARuleOfP1();
    ASSERT_EQ(qm::SWSearchDatabase().getCustomRulesSearch("p1").size(), 1u);
    const auto folder = qm::AppState::stateFilePath().parent_path();
    {
        std::fstream damaged(folder / c.file, std::ios::in | std::ios::out | std::ios::binary);
        damaged << std::string(c.damagedBytes, 'x');
    }
    qm::AppState::resetSharedInstance();

    auto hub = startHubAndSettle();

    EXPECT_TRUE(std::filesystem::exists(folder / c.keptAs));
    EXPECT_EQ(hub->database().getBlockerProfiles().value().size(), c.profilesAfter);
    EXPECT_EQ(hub->searchDatabase().getCustomRulesSearch("p1").size(), c.searchRowsOfP1After);
    EXPECT_EQ(m_services.syncOff().recoveries(), std::vector{c.replaced});
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    m_main.pump();
    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, c.messageText);
    EXPECT_EQ(alerts[0].informativeText,
              "Quillmere replaced it with a new one. The damaged file is kept at " +
                  (folder / c.keptAs).string() + ".");
}

INSTANTIATE_TEST_SUITE_P(
    DamagedFiles, HubDamagedFileTest,
    testing::Values(DamagedFileCase{"ProfileStore",
                                    "data",
                                    100,
                                    "data.damaged",
                                    "The store of profiles and custom rules was damaged.",
                                    {.profileStore = true},
                                    1,
                                    0},
                    DamagedFileCase{"Settings",
                                    "state",
                                    200,
                                    "state.unreadable",
                                    "The settings of Quillmere were damaged.",
                                    {},
                                    2,
                                    1},
                    DamagedFileCase{"Journal",
                                    "sync",
                                    100,
                                    "sync.damaged",
                                    "The store of changes waiting for iCloud sync was damaged.",
                                    {.journal = true},
                                    2,
                                    1}),
    [](const testing::TestParamInfo<DamagedFileCase>& paramInfo) { return paramInfo.param.name; });

// The search store's integrity check waits until after the launch. When it
// then fails (the disk fails its read), the file is kept aside and the rows
// are filled again from the profile store; nothing is told.
TEST_F(HubStartTest, ASearchStoreFailingTheCheckAfterTheLaunchIsFilledAgain)
{
    qmtest::installStoreFaultSeam();
    storeDefaultProfileAndARuleOfP1();
    const auto folder = qm::AppState::stateFilePath().parent_path();
    auto hub = startHubAndSettle();
    ASSERT_EQ(hub->searchDatabase().getCustomRulesSearch("p1").size(), 1u);

    {
        const qmtest::ScopedStoreFault fault("search", qmtest::FileOperation::read, 1,
                                             SQLITE_IOERR_READ);
        hub->checkStoresAfterLaunch();
        ASSERT_TRUE(settle([&] { return std::filesystem::exists(folder / "search.damaged"); }));
        EXPECT_TRUE(fault.struck());
    }

    ASSERT_TRUE(
        settle([&] { return hub->searchDatabase().getCustomRulesSearch("p1").size() == 1u; }));
    EXPECT_EQ(hub->database().getBlockerProfiles().value().size(), 2u);
    m_main.pump();
    EXPECT_TRUE(m_alerts->alerts().empty());
}

// "stateProfiles": the profile selected at start. A value that is absent or
// names no choice counts as the default, the last selection; every start
// then takes over the toolbar's pending rules and posts "syncCheck".
struct StateProfilesCase {
    std::string name;
    // Absent: no such preference.
    std::optional<std::int64_t> stateProfiles;
    std::string lastSelection;
    bool emptyStore;
    std::string selected;

    friend void PrintTo(const StateProfilesCase& testCase, std::ostream* stream)
    {
        *stream << testCase.name;
    }
};

class HubStateProfilesTest : public HubStartTest,
                             public testing::WithParamInterface<StateProfilesCase> {};

TEST_P(HubStateProfilesTest, SelectsTheProfileOfThePreferenceAndGoesOn)
{
    const auto& expected = GetParam();
    leaveStateOfThisBuild([&](AppStateData& data) {
        if (expected.stateProfiles) {
            data.preferences.set("stateProfiles", *expected.stateProfiles);
        } else {
            data.preferences.remove("stateProfiles");
        }
        data.restoration.set("profilesSelection", expected.lastSelection);
    });
    // An empty store gets the default profile at start, active.
    const std::string activeProfileID = expected.emptyStore ? "defaultProfile" : "p2";
    if (!expected.emptyStore) {
        addProfile("defaultProfile", "Default Profile");
        addProfile("p1");
        addProfile("p2");
        addProfile("p3");
        storeActiveProfileID("p2");
    }
    addPendingRules({pendingWebsiteRow(activeProfileID, "ads.example")});
    NotificationRecorder recorder({kSyncCheck});

    // Until "syncCheck" and the start's rule jobs have run.
    auto hub = startHubAndSettle();

    EXPECT_EQ(recorder.count(kSyncCheck), 1u);
    ASSERT_TRUE(hub->selectedProfile());
    EXPECT_EQ(hub->selectedProfile()->blockerProfileID(), expected.selected);
    EXPECT_EQ(hub->activeProfile()->blockerProfileID(), activeProfileID);
    EXPECT_EQ(pendingRuleCount(), 0u);
    const auto rules = customRules(activeProfileID);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->domains(), "ads.example");
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, HubStateProfilesTest,
    testing::Values(StateProfilesCase{"LastSelection", 1, "p1", false, "p1"},
                    StateProfilesCase{"DeletedLastSelection", 1, "gone", false, "p2"},
                    StateProfilesCase{"FirstProfile", 2, "p1", false, "p3"},
                    StateProfilesCase{"ActiveProfile", 3, "p1", false, "p2"},
                    StateProfilesCase{"Absent", std::nullopt, "p1", false, "p1"},
                    StateProfilesCase{"Zero", 0, "p3", false, "p3"},
                    StateProfilesCase{"Four", 4, "gone", false, "p2"},
                    StateProfilesCase{"FirstOfAnEmptyStore", 2, "p1", true, "defaultProfile"}),
    [](const testing::TestParamInfo<StateProfilesCase>& paramInfo) {
        return paramInfo.param.name;
    });

TEST_F(HubStartTest, ADeletedLastSelectionIsReplacedByTheActiveProfile)
{
    leaveStateOfThisBuild(
        [](AppStateData& data) { data.restoration.set("profilesSelection", "gone"); });
    addProfile("p1");
    storeActiveProfileID("p1");
    NotificationRecorder recorder({kSyncCheck});

    startHub();
    ASSERT_TRUE(settle([&] { return recorder.count(kSyncCheck) == 1; }));

    const auto saved = qm::AppState::open(qm::AppState::stateFilePath())->snapshot();
    EXPECT_EQ(*saved.restoration.find("profilesSelection"), platform::PlistValue("p1"));
}

} // namespace
