// Sync meeting what another pass cannot mend on its own: the zone gone from
// the server, a record the cloud refuses for good, a store of this machine
// that fails.

#include "SyncPassFixture.h"
#include "model/CustomRuleRecord.h"
#include "platform/Log.h"
#include "storage/StoreStatements.h"
#include "support/StoreFaults.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using synctest::kZone;

const PlistDictionary kFetchRequest{{"fetch", true}};

class SyncRepairTest : public synctest::SyncPassTest {};

// A zone removed on the server (not deleted by the user) refuses every
// record for the zone's sake: it is made again, the whole store is
// journalled for it, and every rule ends in the cloud; no journal row is
// dropped for it and sync stays on.
TEST_F(SyncRepairTest, AZoneRemovedUnderARunningSyncIsMadeAgainAndGetsEveryRule)
{
    EXPECT_STORED(
        controller().swDataWrapper().addBlockerProfilesDetails({synctest::makeProfile("p1")}));
    addRules("p1", 1, 3);
    drain();
    ASSERT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r1", "r2", "r3"}));
    ASSERT_NE(m_installation.journal().getRecordField("r1").value(), nullptr);

    ASSERT_FALSE(m_server.removeZone(m_installation.caller().scope, kZone));
    const platform::LogCapture log;
    // Pending when the uploads meet the missing zone: new rules, a change of
    // one the old zone held, and a deletion.
    addRules("p1", 4, 2);
    auto changed = m_installation.database().getCustomRule("r1").value();
    changed->setRuleName("Changed");
    EXPECT_STORED(controller().swDataWrapper().updateCustomRulesDetails({changed}));
    EXPECT_STORED(controller().swDataWrapper().removeCustomRulesDetails({"r2"}));
    drain();

    EXPECT_EQ(serverNames("Profiles"), (std::vector<std::string>{"p1"}));
    EXPECT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r1", "r3", "r4", "r5"}));
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_TRUE(m_installation.appState().checkCloudStatus());
    EXPECT_EQ(m_recorder.count("syncStop"), 0U);
    EXPECT_TRUE(std::ranges::none_of(log.messages(), [](const std::string& message) {
        return message.find("refused uploads") != std::string::npos;
    }));
    EXPECT_EQ(m_installation.database().getCustomRules("p1").value().size(), 4U);
    // As a turn-on leaves them: the pushes of the database come again.
    const auto subscriptions = m_server.fetchSubscriptions(m_installation.caller()).value();
    ASSERT_EQ(subscriptions.size(), 1U);
    EXPECT_EQ(subscriptions[0].subscriptionID,
              controller().account().addDatabaseSubscription().subscriptionID);
}

// A zone another home made again is fetched before this home's whole store
// goes up: what the other home deleted into it (a rule the new zone never
// held) is deleted here rather than sent back, its own rules come, and this
// home's other rules go up.
TEST_F(SyncRepairTest, AZoneAnotherHomeMadeAgainComesHomeBeforeThisHomesStoreGoesUp)
{
    EXPECT_STORED(
        controller().swDataWrapper().addBlockerProfilesDetails({synctest::makeProfile("p1")}));
    addRules("p1", 1, 2);
    drain();
    ASSERT_FALSE(m_server.removeZone(m_installation.caller().scope, kZone));

    synctest::Installation other(m_backend);
    ASSERT_FALSE(m_server.modifyZones(other.caller(), {{{kZone}}}, {}).error);
    const auto theirs = synctest::makeRule("s1", "p1");
    ASSERT_FALSE(m_server
                     .modifyRecords(other.caller(),
                                    {*qm::CustomRuleRecord(*theirs, qm::SyncRecordOperation::save)
                                          .convertToRecord(kZone)},
                                    {platform::ck::RecordID{"r1", kZone}})
                     .error);
    request(kFetchRequest);
    drain();

    EXPECT_EQ(serverNames("Profiles"), (std::vector<std::string>{"p1"}));
    EXPECT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r2", "s1"}));
    std::vector<std::string> local;
    const auto stored = m_installation.database().getCustomRules("p1").value();
    for (const auto& rule : stored) {
        local.push_back(rule->ruleID().value_or(""));
    }
    std::ranges::sort(local);
    EXPECT_EQ(local, (std::vector<std::string>{"r2", "s1"}));
    EXPECT_EQ(m_installation.journalCount(), 0);
}

// The embedded cloud's folder deleted under a running sync: the uploads go
// to the cloud at the folder's place, which lacks the zone, so it is made
// again and gets every rule, where another home's process finds them.
TEST_F(SyncRepairTest, ACloudFolderDeletedUnderARunningSyncIsFilledAgain)
{
    EXPECT_STORED(
        controller().swDataWrapper().addBlockerProfilesDetails({synctest::makeProfile("p1")}));
    addRules("p1", 1, 2);
    drain();

    std::filesystem::remove_all(m_cloudFolder.path());
    addRules("p1", 3, 2);
    drain();

    platform::ck::SqliteBackend elsewhere(m_cloudFolder.path());
    std::vector<std::string> names;
    const auto fetched = platform::ck::CloudServer(elsewhere).fetchZoneChanges(
        m_installation.caller(), {{{kZone}, {}}});
    ASSERT_FALSE(fetched.error);
    for (const auto& page : fetched.zones.at(0).pages) {
        for (const auto& change : page.changes) {
            if (const auto* record = std::get_if<platform::ck::Record>(&change)) {
                names.push_back(record->recordID().recordName);
            }
        }
    }
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"p1", "r1", "r2", "r3", "r4"}));
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_TRUE(m_installation.appState().checkCloudStatus());
}

// A store of this machine that fails the zone's repair (a full disk, a
// journal another connection holds) failed this home's upload, not what came
// from the cloud: it is told so, once, and a later pass of the same run
// finishes the repair.
TEST_F(SyncRepairTest, AZoneRepairThatAStoreFailsIsToldAsTheUploadAndFinishedInTheSameRun)
{
    const qmtest::NotificationRecorder failures({"syncStoreFailed"});
    EXPECT_STORED(
        controller().swDataWrapper().addBlockerProfilesDetails({synctest::makeProfile("p1")}));
    addRules("p1", 1, 2);
    drain();
    ASSERT_FALSE(m_server.removeZone(m_installation.caller().scope, kZone));
    addRules("p1", 3, 1);

    {
        const qmtest::ScopedStoreLock held(m_installation.journal().path());
        ASSERT_TRUE(held.held());
        const auto passes = controller().passesRun();
        ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
        m_clock.advance(controller().syncQueue().runningPass().lock()->delay);
        ASSERT_TRUE(waitForPasses(passes + 1));
    }

    ASSERT_EQ(failures.count("syncStoreFailed"), 1U);
    EXPECT_EQ(failures.last("syncStoreFailed")->userInfo, (PlistDictionary{{"upload", true}}));
    drain();
    EXPECT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_EQ(failures.count("syncStoreFailed"), 1U);
}

// The missing zone refuses the rows for the zone's sake, pass after pass
// while the repair cannot read the profile store: none of them is counted
// towards its drop, and once the store reads again every rule goes up.
TEST_F(SyncRepairTest, AZoneRepairFailingPassAfterPassDropsNoRowAndTellsNoRefusal)
{
    const qmtest::NotificationRecorder refusals({"syncRecordsRefused"});
    const platform::LogCapture log;
    EXPECT_STORED(
        controller().swDataWrapper().addBlockerProfilesDetails({synctest::makeProfile("p1")}));
    addRules("p1", 1, 2);
    drain();
    ASSERT_FALSE(m_server.removeZone(m_installation.caller().scope, kZone));
    addRules("p1", 3, 1);
    EXPECT_STORED(controller().swDataWrapper().removeCustomRulesDetails({"r1"}));

    {
        const qmtest::ScopedStoreLock unreadable(m_installation.database().path(),
                                                 qmtest::StoreLock::exclusive);
        ASSERT_TRUE(unreadable.held());
        for (int pass = 1; pass <= qm::SyncPassRunner::kFailureLimit; ++pass) {
            SCOPED_TRACE(pass);
            const auto passes = controller().passesRun();
            ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
            m_clock.advance(controller().syncQueue().runningPass().lock()->delay);
            ASSERT_TRUE(waitForPasses(passes + 1));
        }
    }
    EXPECT_EQ(m_installation.journalCount(), 2);
    drain();

    EXPECT_EQ(serverNames("Profiles"), (std::vector<std::string>{"p1"}));
    EXPECT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r2", "r3"}));
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_EQ(refusals.count("syncRecordsRefused"), 0U);
    EXPECT_TRUE(std::ranges::none_of(log.messages(), [](const std::string& message) {
        return message.find("refused uploads") != std::string::npos;
    }));
}

// A zone made again starts its change tokens anew: once the repair's upload
// is through, what another home writes into the new zone comes with this
// home's next fetch, and nothing is journalled again.
TEST_F(SyncRepairTest, AfterAZoneRepairTheNextFetchBringsAnotherHomesWrites)
{
    EXPECT_STORED(
        controller().swDataWrapper().addBlockerProfilesDetails({synctest::makeProfile("p1")}));
    addRules("p1", 1, 1);
    drain();
    ASSERT_FALSE(m_server.removeZone(m_installation.caller().scope, kZone));
    addRules("p1", 2, 1);
    // Passes one at a time: tokens of the old zone would have every fetch
    // find the zone made again, and repair it once more.
    const auto runOnePass = [&] {
        const auto passes = controller().passesRun();
        ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
        m_clock.advance(controller().syncQueue().runningPass().lock()->delay);
        ASSERT_TRUE(waitForPasses(passes + 1));
    };
    runOnePass(); // the repair
    runOnePass(); // the whole store up
    ASSERT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r1", "r2"}));
    ASSERT_EQ(m_installation.journalCount(), 0);

    synctest::Installation other(m_backend);
    const auto theirs = synctest::makeRule("s1", "p1");
    ASSERT_FALSE(m_server
                     .modifyRecords(other.caller(),
                                    {*qm::CustomRuleRecord(*theirs, qm::SyncRecordOperation::save)
                                          .convertToRecord(kZone)},
                                    {})
                     .error);
    request(kFetchRequest);
    runOnePass();

    EXPECT_NE(m_installation.database().getCustomRule("s1").value(), nullptr);
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_TRUE(controller().account().committedTokens().dataZoneToken);
}

// A zone the user deleted is not made again: sync is turned off, and the
// local rules stay.
TEST_F(SyncRepairTest, AZoneTheUserDeletedTurnsSyncOff)
{
    addRules("p1", 1, 2);
    drain();
    ASSERT_FALSE(m_server.deleteZoneByUser(m_installation.caller().scope, kZone));
    addRules("p1", 3, 1);
    drain();

    ASSERT_TRUE(eventually([&] { return m_recorder.count("syncStatus") > 0; }));
    EXPECT_FALSE(m_installation.appState().checkCloudStatus());
    EXPECT_EQ(controller().status(), qm::SyncStatus::off);
    EXPECT_EQ(m_recorder.count("syncStop"), 1U);
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_EQ(serverNames("CustomRules"), std::vector<std::string>());
    EXPECT_EQ(m_installation.database().getCustomRules("p1").value().size(), 3U);
}

// The limit a rule is over: the cloud's record limit (the rule is refused as
// an item of the request) or its request limit (the request is refused as a
// whole, so that only a request of one row names it).
struct RefusalCase {
    const char* name;
    bool overRecordLimit;
};

class SyncRefusalTest : public synctest::SyncPassTest,
                        public testing::WithParamInterface<RefusalCase> {};

// A rule over a limit of the cloud is refused for good: the rest, its
// profile included, goes up, its journal row is dropped after its refusals,
// and the person is told once, by the rule's name; the rule stays here.
TEST_P(SyncRefusalTest, ARecordRefusedForGoodIsToldOnceByItsNameAndKeptHere)
{
    constexpr std::int64_t kLimit = 4096;
    auto limits = m_server.limits().value();
    (GetParam().overRecordLimit ? limits.maxRecordBytes : limits.maxRequestBytes) = kLimit;
    ASSERT_FALSE(m_server.setLimits(limits));
    const qmtest::NotificationRecorder refusals({"syncRecordsRefused"});
    EXPECT_STORED(
        controller().swDataWrapper().addBlockerProfilesDetails({synctest::makeProfile("p1")}));
    addRules("p1", 1, 2);
    auto big = synctest::makeRule("big", "p1");
    big->setRuleName("Big rule");
    big->setFilter(std::string(2 * kLimit, 'a'));
    EXPECT_STORED(controller().swDataWrapper().addCustomRulesDetails({big}));
    drain();

    EXPECT_EQ(serverNames("Profiles"), (std::vector<std::string>{"p1"}));
    EXPECT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_NE(m_installation.database().getCustomRule("big").value(), nullptr);
    ASSERT_EQ(refusals.count("syncRecordsRefused"), 1U);
    EXPECT_EQ(refusals.last("syncRecordsRefused")->userInfo,
              (PlistDictionary{{"names", PlistArray{"Big rule"}}}));

    addRules("p1", 3, 1);
    drain();
    EXPECT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(refusals.count("syncRecordsRefused"), 1U);
}

// Three rules over the cloud's request limit, each found alone at the
// smallest batch and refused until dropped: the person is told once, naming
// the three, and the batch is back to its size once they are gone, so that
// later rules go up as fast as before.
TEST_F(SyncRepairTest, RulesRefusedOverARunOfPassesAreToldOnceAndDoNotSlowTheRest)
{
    constexpr std::int64_t kLimit = 16384;
    auto limits = m_server.limits().value();
    limits.maxRequestBytes = kLimit;
    ASSERT_FALSE(m_server.setLimits(limits));
    const qmtest::NotificationRecorder refusals({"syncRecordsRefused"});
    const auto passesFor = [&](int first) {
        const auto before = controller().passesRun();
        addRules("p1", first, 20);
        drain();
        return controller().passesRun() - before;
    };
    const auto passesBefore = passesFor(1);
    ASSERT_EQ(serverCount("CustomRules"), 20U);

    std::vector<qm::CustomRulePtr> big;
    for (int index = 1; index <= 3; ++index) {
        auto rule = synctest::makeRule("big" + std::to_string(index), "p1");
        rule->setRuleName("Big rule " + std::to_string(index));
        rule->setFilter(std::string(2 * kLimit, 'a'));
        big.push_back(rule);
    }
    EXPECT_STORED(controller().swDataWrapper().addCustomRulesDetails(big));
    drain();
    ASSERT_EQ(refusals.count("syncRecordsRefused"), 1U);
    EXPECT_EQ(refusals.last("syncRecordsRefused")->userInfo,
              (PlistDictionary{{"names", PlistArray{"Big rule 3", "Big rule 2", "Big rule 1"}}}));
    EXPECT_EQ(m_installation.journalCount(), 0);

    EXPECT_LE(passesFor(21), passesBefore);
    EXPECT_EQ(serverCount("CustomRules"), 40U);
    EXPECT_EQ(refusals.count("syncRecordsRefused"), 1U);
}

INSTANTIATE_TEST_SUITE_P(OverALimit, SyncRefusalTest,
                         testing::Values(RefusalCase{"TheRecordLimit", true},
                                         RefusalCase{"TheRequestLimit", false}),
                         [](const testing::TestParamInfo<RefusalCase>& paramInfo) {
                             return std::string(paramInfo.param.name);
                         });

// What a pass fetched meets a full disk: the rules it stored stay, the pass
// fails and the next ones try again; the person is told once, and once more
// only after a pass that stored its changes.
TEST_F(SyncRepairTest, APassThatCannotStoreWhatItFetchedIsToldOncePerRunOfFailures)
{
    const qmtest::NotificationRecorder failures({"syncStoreFailed"});
    synctest::Installation other(m_backend);
    const auto putInCloud = [&](const std::string& ruleID) {
        const auto rule = synctest::makeRule(ruleID, "p1");
        ASSERT_FALSE(m_server
                         .modifyRecords(other.caller(),
                                        {*qm::CustomRuleRecord(*rule, qm::SyncRecordOperation::save)
                                              .convertToRecord(kZone)},
                                        {})
                         .error);
    };
    const auto failingPass = [&](const std::string& file, bool asked) {
        const auto passes = controller().passesRun();
        const qmtest::ScopedStoreFault full(file + "-journal", qmtest::FileOperation::write, 1,
                                            SQLITE_FULL);
        if (asked) {
            SyncPassTest::request(kFetchRequest);
        }
        ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
        m_clock.advance(controller().syncQueue().runningPass().lock()->delay);
        ASSERT_TRUE(waitForPasses(passes + 1));
        EXPECT_TRUE(full.struck());
    };
    const auto& search = m_installation.searchDatabase().fileName();
    putInCloud("s1");
    putInCloud("s2");

    failingPass(search, true);
    EXPECT_EQ(m_installation.database().getCustomRules("p1").value().size(), 2U);
    // The retry stores the record fields again, and fails on the journal.
    failingPass(m_installation.journal().fileName(), false);
    EXPECT_EQ(failures.count("syncStoreFailed"), 1U);
    drain();
    EXPECT_EQ(failures.count("syncStoreFailed"), 1U);
    EXPECT_TRUE(controller().account().committedTokens().dataZoneToken);

    putInCloud("s3");
    failingPass(search, true);
    EXPECT_EQ(failures.count("syncStoreFailed"), 2U);
    drain();
    EXPECT_EQ(m_installation.database().getCustomRules("p1").value().size(), 3U);
}

// Where a disk fills while a journal replaced at the start is filled with
// the whole store: the profile store, where the items are marked first, or
// the journal.
struct RefillFaultCase {
    const char* name;
    bool inProfileStore;
};

class SyncRefillTest : public SyncRepairTest,
                       public testing::WithParamInterface<RefillFaultCase> {};

// A journal replaced by its template at the start, whose filling with the
// whole store fails, has the store journalled at the next start: the need is
// kept in the state beside the forgotten tokens, and what lives only on this
// machine goes up.
TEST_P(SyncRefillTest, AReplacedJournalThatCannotBeFilledIsFilledAtTheNextStart)
{
    auto& database = m_installation.database();
    const std::vector<qm::CustomRulePtr> rules{synctest::makeRule("r1", "p1"),
                                               synctest::makeRule("r2", "p1")};
    EXPECT_STORED(database.queue().sync([&] {
        return qm::runTransaction(database, [&] {
            return qm::allOf(
                [&] { return database.addBlockerProfiles({synctest::makeProfile("p1")}, false); },
                [&] { return database.addCustomRules(rules, false); });
        });
    }));
    const auto& file =
        GetParam().inProfileStore ? database.fileName() : m_installation.journal().fileName();

    {
        const qmtest::ScopedStoreFault full(file + "-journal", qmtest::FileOperation::write, 1,
                                            SQLITE_FULL);
        EXPECT_EQ(controller().recoverStores({.journal = true}).error(), qm::StoreError::full);
        EXPECT_TRUE(full.struck());
    }
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_TRUE(qm::cloud_state::storeUnjournalled(m_installation.savedState()));

    m_installation.restart();
    // The start, as the hub makes it.
    EXPECT_STORED(controller().recoverStores({}));
    EXPECT_STORED(controller().swDataWrapper().journalUnjournalledChanges());
    EXPECT_FALSE(qm::cloud_state::storeUnjournalled(m_installation.savedState()));
    controller().account().processAccountStatus(platform::ck::AccountStatus::available,
                                                std::nullopt);
    request(kFetchRequest);
    drain();
    EXPECT_EQ(serverNames("Profiles"), (std::vector<std::string>{"p1"}));
    EXPECT_EQ(serverNames("CustomRules"), (std::vector<std::string>{"r1", "r2"}));
}

// A store left to be journalled by a start while sync was on is left to the
// turn-on once sync is off: the start drops the need.
TEST_F(SyncRepairTest, AStoreLeftUnjournalledIsLeftToTheTurnOnWhileSyncIsOff)
{
    m_installation.appState().update(
        [](qm::AppStateData& data) { qm::cloud_state::setStoreUnjournalled(data, true); });
    m_installation.setSyncSwitch(false);

    EXPECT_STORED(controller().recoverStores({}));

    EXPECT_FALSE(qm::cloud_state::storeUnjournalled(m_installation.savedState()));
    EXPECT_EQ(m_installation.journalCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(DiskFull, SyncRefillTest,
                         testing::Values(RefillFaultCase{"InTheProfileStore", true},
                                         RefillFaultCase{"InTheJournal", false}),
                         [](const testing::TestParamInfo<RefillFaultCase>& paramInfo) {
                             return std::string(paramInfo.param.name);
                         });

} // namespace
