// Changes that sync merged into the stores, and imports.

#include "HubTestSupport.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/SyncService.h"
#include "app/core/UnusableRules.h"
#include "compiler/RuleController.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWProfileDatabase.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::BlockerAction;
using qmtest::NotificationRecorder;

// Name of the hub's repost of "syncRules"; postSyncRules waits until the recorder has counted
// exactly one, so each test can post sync changes only once.
const std::string kSyncChanges = "syncChanges";
using qmtest::kReloadActivity;

using qmtest::profilesFolder;

// "p1" active (media blocked, compiled and served) and "defaultProfile"
// (images blocked) and "p2" (scripts blocked); the sidebar shows "p1".
class HubSyncTest : public qmtest::HubTest {
protected:
    // The order matters: the app state, profiles, active ID and p1's compiled rules are all in
    // place before the hub starts. This way the start finds nothing to compile or reload, and the
    // reload and applied-list checks in the tests see only what the sync change caused.
    HubSyncTest()
    {
        // The restoration entry is what makes the sidebar show "p1".
        leaveStateOfThisBuild(
            [](qm::AppStateData& data) { data.restoration.set("profilesSelection", "p1"); });
        m_defaultProfile = addProfile("defaultProfile", "Default Profile",
                                      [](qm::BlockerProfile& profile) { profile.setWrImages(1); });
        m_p1 = addProfile("p1", "One", [](qm::BlockerProfile& profile) { profile.setWrMedia(1); });
        m_p2 =
            addProfile("p2", "Two", [](qm::BlockerProfile& profile) { profile.setWrScripts(1); });
        // p1 is stored as active and its rules are compiled and written here, so a later
        // recompilation or reload of p1 can only come from the change under test.
        storeActiveProfileID("p1");
        leaveCompiledRules("p1");
        m_hubUnderTest = startHubAndSettle();
    }

    // Posts "syncRules" from another thread, as a sync pass does, and waits
    // until the hub has passed it on and the rule queue has run dry.
    void postSyncRules(const qm::SWCloudSync& info) { postSyncRules(info.userInfo()); }

    // Posting on a thread of its own and joining it makes the post arrive off the main thread, as
    // it does from a sync pass. settle then pumps the main queue until the hub's repost has been
    // recorded.
    void postSyncRules(const platform::NotificationUserInfo& userInfo)
    {
        std::thread([userInfo] {
            platform::defaultCenter().post(std::string(qm::notifications::kSyncRules), nullptr,
                                           userInfo);
        }).join();
        ASSERT_TRUE(settle([&] { return m_recorder.count(kSyncChanges) == 1; }));
        waitForTheRuleQueue();
    }

    void waitForTheRuleQueue()
    {
        // The hub posts "reloadActivity" in pairs, true when a reload starts and false when it
        // ends. An odd count, such as {true}, means a reload is still running; 0 or {true, false}
        // passes.
        ASSERT_TRUE(settle([&] { return hubReloadActivity().size() % 2 == 0; }));
        // The flag is shared with the queued job, so the job can still write to it if settle gives
        // up and this frame returns first.
        const auto idle = std::make_shared<std::atomic<bool>>(false);
        // The marker job is queued behind any compile work already on the rule queue, so it runs
        // only once that work has been taken.
        m_services.ruleController().ruleQueue().async([idle] { *idle = true; });
        ASSERT_TRUE(settle([&] { return idle->load(); }));
    }

    // The statuses of the hub's own "reloadActivity" posts.
    std::vector<bool> hubReloadActivity() const
    {
        std::vector<bool> statuses;
        for (const auto& posted : m_recorder.posted()) {
            // Only posts whose object is the hub under test count, so "reloadActivity" posts from
            // any other sender are left out of the statuses.
            if (posted.name == kReloadActivity && posted.object == m_hubUnderTest.get()) {
                statuses.push_back(*posted.userInfo.find("status")->get<bool>());
            }
        }
        return statuses;
    }

    // A content-blocking rule for the given profile. Its active value is stored as given, so 0 is
    // a switched-off rule and 1 a switched-on one.
    static qm::CustomRulePtr rule(const std::string& ruleID, const std::string& blockerProfileID,
                                  std::int64_t active)
    {
        auto made = std::make_shared<qm::CustomRule>();
        made->setRuleID(ruleID);
        made->setBlockerProfileID(blockerProfileID);
        made->setAction(BlockerAction::blockContent);
        made->setFilter("tracker\\.example");
        made->setActive(active);
        return made;
    }

    qm::BlockerProfilePtr m_defaultProfile;
    qm::BlockerProfilePtr m_p1;
    qm::BlockerProfilePtr m_p2;
    // Members are initialised before the constructor body runs, so the recorder is listening
    // before the hub starts and sees every post it makes.
    NotificationRecorder m_recorder{{kSyncChanges, kReloadActivity}};
    // A member of the derived fixture, so it is destroyed before HubTest's destructor waits for
    // the hub to expire; holding it does not delay that wait.
    std::shared_ptr<qm::AppController> m_hubUnderTest;
};

TEST_F(HubSyncTest, DeletingTheActiveProfileActivatesTheDefaultProfile)
{
    // Leaves p1's compiled data and rule list on disk, so the checks below show that the sync
    // change deletes both.
    std::ofstream(profilesFolder() / "profile_p1_data") << "compiled";
    std::ofstream(profilesFolder() / qm::profileRuleListFileName("p1")) << "[]";
    // The profile is removed from the store before the post, just as the merge has already stored
    // the deletion by then.
    removeProfile("p1");
    qm::SWCloudSync info;
    // The expectations below show that "../p2" leaves p2 and its listing in place.
    info.deletedBlockerProfileIDs = {"p1", "../p2"};
    info.activeBlockerProfile = m_p1;

    postSyncRules(info);

    EXPECT_FALSE(fs::exists(profilesFolder() / "profile_p1_data"));
    EXPECT_FALSE(fs::exists(profilesFolder() / qm::profileRuleListFileName("p1")));
    const auto stored = storedSharedData();
    EXPECT_EQ(stored.activeProfileID(), "defaultProfile");
    // Only p1 is gone from the stored list. p2 and the default profile remain, in this order.
    EXPECT_EQ(stored.profileIDs(), "p2,defaultProfile");
    EXPECT_EQ(m_hubUnderTest->activeProfile()->blockerProfileID(), "defaultProfile");
    // One compiled rule: the default profile's images rule.
    EXPECT_EQ(compiledRuleCount("defaultProfile"), 1);
    // One reload, for the default profile.
    EXPECT_EQ(hubReloadActivity(), (std::vector<bool>{true, false}));
    const auto applied = appliedList();
    ASSERT_TRUE(applied);
    // The applied list holds an "image" rule, so the reload served the default profile's rules
    // rather than p1's media rule.
    EXPECT_NE(applied->find("\"image\""), std::string::npos);
    const auto changes = m_recorder.last(kSyncChanges);
    // The repost is made on the main thread, with the hub as its object and the same user info
    // that sync posted.
    EXPECT_TRUE(changes->onMainThread);
    EXPECT_EQ(changes->object, m_hubUnderTest.get());
    EXPECT_EQ(changes->userInfo, info.userInfo());
}

TEST_F(HubSyncTest, ASwitchedOffRuleOfTheActiveProfileIsCompiledWithoutAReload)
{
    // The rule is stored switched off (active 0) before the post, as the merge would leave it.
    const auto added = rule("r1", "p1", 0);
    addCustomRules({added});
    qm::SWCloudSync info;
    info.addedCustomRules = {added};
    info.activeBlockerProfile = m_p1;

    postSyncRules(info);

    // Still one rule, p1's media rule, because the switched-off rule adds nothing.
    EXPECT_EQ(compiledRuleCount("p1"), 1);
    EXPECT_TRUE(hubReloadActivity().empty());
    // The browser host reports an applied list only after a reload, so having none means the
    // content blocker was not reloaded.
    EXPECT_FALSE(appliedList());
}

TEST_F(HubSyncTest, ADeletedRuleOfTheActiveProfileReloadsTheContentBlocker)
{
    qm::SWCloudSync info;
    info.deletedCustomRuleIDs = {"r1"};
    info.activeBlockerProfile = m_p1;
    // The remaining active IDs list "r1" and "r2" while "r1" is deleted; the result is one reload
    // and p1 left at its single media rule.
    info.activeCustomRuleIDs = {"r1", "r2"};

    postSyncRules(info);

    EXPECT_EQ(hubReloadActivity(), (std::vector<bool>{true, false}));
    EXPECT_EQ(compiledRuleCount("p1"), 1);
    EXPECT_TRUE(appliedList());
}

TEST_F(HubSyncTest, AChangeOfAnotherProfileRecompilesOnlyThatOne)
{
    // The extra row brings p1's count to 2. A recompilation of p1 would bring it back to 1, so the
    // later check for 2 proves that p1 was not touched.
    EXPECT_STORED( // A row that a recompilation of "p1" would drop.
        qm::SWProfileDatabase("p1").addProfileRules({qm::SWProfileRule()}));
    qm::SWCloudSync info;
    info.updatedBlockerProfiles = {m_p2};
    info.activeBlockerProfile = m_p1;

    postSyncRules(info);

    // p2 is compiled to its one scripts rule, and p1 is neither recompiled nor reloaded.
    EXPECT_EQ(compiledRuleCount("p2"), 1);
    EXPECT_EQ(compiledRuleCount("p1"), 2);
    EXPECT_TRUE(hubReloadActivity().empty());
    EXPECT_EQ(storedSharedData().profileIDs(), "p2,p1,defaultProfile");
}

// A synced batch with one rule the browser refuses, which the merge stored
// turned off: the person is told of it once, and the others compile and
// apply.
TEST_F(HubSyncTest, ARefusedSyncedRuleIsNamedInOneAlertAndTheOthersApply)
{
    const auto good = rule("good", "p1", 1);
    const auto refused = rule("refused", "p1", 0);
    // This name is the one that the alert text built by rulesTurnedOffMessage is expected to
    // carry.
    refused->setRuleName("Refused");
    addCustomRules({good, refused});
    qm::SWCloudSync info;
    info.addedCustomRules = {good, refused};
    info.activeBlockerProfile = m_p1;
    // Only "refused" is listed as turned off, so the alert is expected to name that rule alone.
    info.turnedOffCustomRuleIDs = {"refused"};

    postSyncRules(info);

    // The alert arrives through the main queue after the rule work, so it is waited for
    // separately.
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 1U);
    EXPECT_EQ(alerts.front().messageText, qm::rulesTurnedOffMessage({refused}));
    EXPECT_EQ(hubReloadActivity(), (std::vector<bool>{true, false}));
    EXPECT_EQ(compiledRuleCount("p1"), 2) << "the profile's media rule and the good one";
    const auto applied = appliedList();
    ASSERT_TRUE(applied);
    EXPECT_NE(applied->find("tracker"), std::string::npos);
}

TEST_F(HubSyncTest, TheRepostSharesTheSyncPassUserInfo)
{
    const auto added = rule("r1", "p2", 1);
    addCustomRules({added});
    qm::SWCloudSync info;
    info.addedCustomRules = {added};
    info.activeBlockerProfile = m_p1;
    // Built once and posted as it is; the check below compares dictionary addresses, not contents.
    const platform::NotificationUserInfo userInfo(info.userInfo());

    postSyncRules(userInfo);

    // The archives of a large merge are held once, not copied for the repost.
    EXPECT_EQ(&m_recorder.last(kSyncChanges)->userInfo.dictionary(), &userInfo.dictionary());
}

TEST_F(HubSyncTest, UnreadableChangesAreIgnored)
{
    // The dictionary has a key of the sync info, but not in the form SWCloudSync::userInfo() makes
    // it. The hub drops it, so no repost follows and nothing changes.
    platform::defaultCenter().post(std::string(qm::notifications::kSyncRules), nullptr,
                                   {{"deletedBlockerProfileIDs", "p1"}});
    // A single pump runs what the post left on the main queue. There is no settle here, since the
    // expected result is that nothing happens.
    m_main.pump();

    EXPECT_EQ(m_recorder.count(kSyncChanges), 0u);
    EXPECT_EQ(storedSharedData().activeProfileID(), "p1");
}

struct ImportCase {
    std::string name;
    // The cases pair 2 with rule imports and 1 with a profile import.
    std::int64_t fileType;
    std::string blockerProfileID;
    bool reloads;

    // gtest prints a case by its name in failure messages, not as raw bytes.
    friend void PrintTo(const ImportCase& importCase, std::ostream* stream)
    {
        *stream << importCase.name;
    }
};

// Reuses the HubSyncTest setup, so p1 is active and compiled when each case starts.
class HubImportTest : public HubSyncTest, public testing::WithParamInterface<ImportCase> {};

TEST_P(HubImportTest, ReloadsOnlyForRulesImportedIntoTheActiveProfile)
{
    const auto& expected = GetParam();
    qm::DataImportedInfo info;
    // Only "p1" and "p2" are used; any other ID would pick p2.
    info.blockerProfile = expected.blockerProfileID == "p1" ? m_p1 : m_p2;
    info.fileType = expected.fileType;

    platform::defaultCenter().post(std::string(qm::notifications::kDataImported), nullptr,
                                   info.userInfo());
    // There is no repost to count for an import, so this waits only for reload pairs to close and
    // for the rule queue.
    waitForTheRuleQueue();

    // A reload is expected only for rules imported into the active profile. It shows up as one
    // true/false pair and as an applied list.
    const auto reloads = expected.reloads ? std::vector<bool>{true, false} : std::vector<bool>{};
    EXPECT_EQ(hubReloadActivity(), reloads);
    EXPECT_EQ(appliedList().has_value(), expected.reloads);
}

INSTANTIATE_TEST_SUITE_P(Imports, HubImportTest,
                         testing::Values(ImportCase{"RulesIntoTheActiveProfile", 2, "p1", true},
                                         ImportCase{"RulesIntoAnotherProfile", 2, "p2", false},
                                         ImportCase{"AProfile", 1, "p1", false}),
                         [](const testing::TestParamInfo<ImportCase>& paramInfo) {
                             // Each instantiation is named after its case, so the names must be
                             // unique and valid in a test name.
                             return paramInfo.param.name;
                         });

// The hub's front end journals the user's edits when sync says so, also
// while the preference is still off (a turn-on in progress).
class HubJournalTest : public qmtest::HubTest {};

TEST_F(HubJournalTest, TheFrontEndJournalsEditsWhenSyncSaysSo)
{
    const auto hub = startHubAndSettle();
    // Sync is off, so journalling depends only on turnOnJournalled.
    ASSERT_FALSE(hub->appState().checkCloudStatus());
    // The first pass stores without journalling and the second with it. Each pass uses its own
    // profile ID, so a record left by the first pass cannot satisfy the second.
    for (const bool journalling : {false, true}) {
        SCOPED_TRACE(journalling);
        m_services.syncOff().turnOnJournalled = journalling;
        const std::string blockerProfileID = journalling ? "journalled" : "notJournalled";
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID(blockerProfileID);

        EXPECT_STORED(hub->dataWrapper().addBlockerProfilesDetails({profile}));

        // The profile is stored either way; only the journal record depends on the flag.
        EXPECT_TRUE(hub->database().getBlockerProfile(blockerProfileID).value());
        EXPECT_EQ(m_services.cloudDatabase().getBlockerProfileRecord(blockerProfileID).value() !=
                      nullptr,
                  journalling);
    }
}

// A change stored while another connection holds the journal is a stored
// change: the command returns it as stored (so the page compiles it), the
// person is told that sync does not have it yet, and it stays unjournalled.
TEST_F(HubJournalTest, AChangeStoredButNotJournalledIsReturnedAsStoredAndToldAsSuch)
{
    // Installed before the hub starts, so the hub's stores are opened with it in place.
    qmtest::installStoreFaultSeam();
    const auto hub = startHubAndSettle();
    m_services.syncOff().turnOnJournalled = true;
    const auto stored = hub->database().getBlockerProfile("defaultProfile").value();
    ASSERT_TRUE(stored);
    auto profile = std::make_shared<qm::BlockerProfile>(stored->copy());
    // Flips atAds from whatever is stored, 0 to 1 or non-zero to 0, so the update is always a real
    // change.
    profile->setAtAds(stored->atAds() != 0 ? 0 : 1);

    qm::StoredProfile saved;
    {
        // The lock is held only for the update; it is released at the closing brace, before the
        // checks.
        const qmtest::ScopedStoreLock lock(m_services.cloudDatabase().path());
        ASSERT_TRUE(lock.held());
        saved = hub->storeCommands().updateProfile(profile);
    }

    // The command reports success and hands back the same profile object it was given.
    EXPECT_STORED(saved.result);
    EXPECT_EQ(saved.profile, profile);
    EXPECT_EQ(hub->database().getBlockerProfile("defaultProfile").value()->atAds(),
              profile->atAds());
    // No journal record, so sync has not been given the change.
    EXPECT_EQ(m_services.cloudDatabase().getBlockerProfileRecord("defaultProfile").value(),
              nullptr);
    // The alert comes later through the main queue, so it is waited for.
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "The change could not be prepared for iCloud sync.");
    EXPECT_EQ(alerts[0].informativeText,
              "Your change is saved. It is sent to iCloud the next time Quillmere starts.");
}

// A journal that could not be written (its file was not writable when it
// was opened) takes the changes again once it can: it is opened again at the
// next write. Each failure that follows a success is told again.
TEST_F(HubJournalTest, AJournalWritableAgainTakesTheNextChangeAndANewFailureIsToldAgain)
{
    qmtest::installStoreFaultSeam();
    const auto hub = startHubAndSettle();
    m_services.syncOff().turnOnJournalled = true;
    auto& journal = m_services.cloudDatabase();
    {
        // The file is read-only only while connect() runs. Afterwards it is writable again, but
        // the journal's connection was opened while it was not.
        const qmtest::ScopedReadOnlyOpen notWritable(journal.fileName());
        journal.connect();
    }
    // Each save starts from the profile as it is stored now, so only atAds differs between saves.
    const auto saveWithAds = [&](int atAds) {
        auto profile = std::make_shared<qm::BlockerProfile>(
            hub->database().getBlockerProfile("defaultProfile").value()->copy());
        profile->setAtAds(atAds);
        EXPECT_STORED(hub->storeCommands().updateProfile(profile).result);
    };
    // nullopt means no journal record at all, which is different from a record with atAds 0.
    const auto journalledAds = [&]() -> std::optional<std::int64_t> {
        const auto record = journal.getBlockerProfileRecord("defaultProfile").value();
        return record ? std::optional(record->blockerProfile->atAds()) : std::nullopt;
    };
    const std::string told = "The change could not be prepared for iCloud sync.";

    // The first save cannot be journalled: one alert, and no record.
    saveWithAds(1);
    ASSERT_TRUE(settle([&] { return m_alerts->alerts().size() == 1; }));
    EXPECT_EQ(m_alerts->alerts()[0].messageText, told);
    EXPECT_EQ(journalledAds(), std::nullopt);

    // The journal is opened again at this write and takes the value 0 without any new alert; the
    // count is checked as 2 further down.
    saveWithAds(0);
    EXPECT_EQ(journalledAds(), 0);

    {
        // A held lock makes this save fail to journal after a success, so it is told again as the
        // second alert, and the journal keeps 0.
        const qmtest::ScopedStoreLock lock(journal.path());
        ASSERT_TRUE(lock.held());
        saveWithAds(1);
    }
    ASSERT_TRUE(settle([&] { return m_alerts->alerts().size() == 2; }));
    EXPECT_EQ(m_alerts->alerts()[1].messageText, told);
    EXPECT_EQ(journalledAds(), 0);
    // With the lock gone the next save is journalled. The pump that follows shows that this
    // success adds no third alert.
    saveWithAds(1);
    EXPECT_EQ(journalledAds(), 1);
    m_main.pump();
    EXPECT_EQ(m_alerts->alerts().size(), 2U);
}

// What sync reports of its failures reaches the person as the hub's alerts.
TEST_F(HubJournalTest, SyncFailuresAreToldInTheirAlerts)
{
    struct Case {
        const char* name;
        std::string notification;
        platform::PlistDictionary userInfo;
        std::string message;
        std::string information;
    };
    // Each case gives a notification and its user info, with the alert text and informative text
    // the hub is expected to show for it.
    const Case cases[] = {
        {"a pass that could not store its changes",
         std::string(qm::notifications::kSyncStoreFailed),
         {},
         "The changes from iCloud could not all be saved.",
         "Your rules are kept. Quillmere tries again shortly, and keeps trying until the rest "
         "is saved."},
        {"a pass that could not prepare this computer's changes",
         std::string(qm::notifications::kSyncStoreFailed),
         {{"upload", true}},
         "Your changes could not all be sent to iCloud.",
         "They are kept on this computer. Quillmere tries again in a moment, without a "
         "restart."},
        {"items refused for good, by name",
         std::string(qm::notifications::kSyncRecordsRefused),
         {{"names", platform::PlistArray{"Big rule", "Work"}}},
         "Some changes could not be synced with iCloud.",
         "iCloud refused \u201cBig rule\u201d, \u201cWork\u201d. What it refused is kept on "
         "this computer but is not synced."},
        {"more items than an alert names",
         std::string(qm::notifications::kSyncRecordsRefused),
         {{"names", platform::PlistArray{"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9",
                                         "R10", "R11"}}},
         "Some changes could not be synced with iCloud.",
         "iCloud refused \u201cR1\u201d, \u201cR2\u201d, \u201cR3\u201d, \u201cR4\u201d, "
         "\u201cR5\u201d, \u201cR6\u201d, \u201cR7\u201d, \u201cR8\u201d, \u201cR9\u201d, "
         "\u201cR10\u201d, …. What it refused is kept on this computer but is not synced."},
    };
    const auto hub = startHubAndSettle();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto before = m_alerts->alerts().size();
        // The thread is joined before testCase goes out of scope, so capturing by reference holds.
        std::thread([&] {
            platform::defaultCenter().post(testCase.notification, nullptr, testCase.userInfo);
        }).join();
        // Waiting for exactly one more alert than before keeps each case's alert apart from the
        // previous ones.
        ASSERT_TRUE(settle([&] { return m_alerts->alerts().size() == before + 1; }));
        const auto alert = m_alerts->alerts().back();
        EXPECT_EQ(alert.messageText, testCase.message);
        EXPECT_EQ(alert.informativeText, testCase.information);
    }
}

// A journal replaced at the start that sync cannot fill with the store again
// is told after the damaged file; the next start journals the store.
TEST_F(HubJournalTest, AReplacedJournalThatSyncCannotFillIsTold)
{
    leaveStateOfThisBuild();
    addProfile("defaultProfile", "Default Profile");
    // The journal file "sync" lies in the folder of the app state file.
    const auto folder = qm::AppState::stateFilePath().parent_path();
    {
        // A stream opened with in|out does not create a file, so this overwrites the start of the
        // existing journal with 100 'x' bytes.
        std::fstream journal(folder / "sync", std::ios::in | std::ios::out | std::ios::binary);
        journal << std::string(100, 'x');
    }
    // The recovery that would fill the replaced journal again is made to fail with a full-store
    // error.
    m_services.syncOff().recovery = qm::StoreResult(qm::StoreError::full, SQLITE_FULL);

    const auto hub = startHubAndSettle();

    // The hub recovered the journal only, and did so once.
    EXPECT_EQ(m_services.syncOff().recoveries(),
              std::vector<qm::ReplacedStores>{{.journal = true}});
    // The first of the two alerts is about the damaged file; the journal's alert comes last.
    ASSERT_TRUE(settle([&] { return m_alerts->alerts().size() == 2; }));
    const auto alert = m_alerts->alerts().back();
    EXPECT_EQ(alert.messageText,
              "Your profiles and custom rules could not be prepared for iCloud sync.");
    EXPECT_EQ(alert.informativeText,
              "They are saved on this computer. They are sent to iCloud the next time Quillmere "
              "starts.");
}

} // namespace
