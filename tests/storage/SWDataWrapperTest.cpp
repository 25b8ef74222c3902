/*
 * Tests SWDataWrapper, which writes blocker profiles and custom rules to a data store, keeps their
 * rows in a search store and, when its sync switch is on, adds records to a cloud journal and
 * posts "syncPending". The fixture opens all three stores in a fresh home and gives them, with a
 * switch the test controls, to one wrapper. It also counts that wrapper's posts, and each test
 * then reads the stores directly to check one write path. Some tests run a disabled test in a
 * child process that is killed between two commits. They then reopen the stores to check the marks
 * a next start uses to recover: the search store's restored flag and the unjournalled changes. The
 * helpers build named profiles and rules and turn results into ID lists for comparison.
 */
#include "storage/SWDataWrapper.h"

#include "StorageTestSupport.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "storage/SearchQuery.h"
#include "support/ChildTestProcess.h"
#include "support/Polling.h"
#include "support/ScopedEnvironment.h"
#include "support/SearchStoreHold.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::BlockerProfile;
using qm::BlockerProfilePtr;
using qm::CustomRule;
using qm::CustomRulePtr;
using qm::SWDataWrapper;
using qm::SyncRecordOperation;
using Strings = std::vector<std::string>;

// Builds a block-content rule named "Rule <ruleID>" in the given profile. The default filter
// "ads.js" is the text that searches such as "p1 ads.js" later match.
CustomRulePtr makeNamedRule(const std::string& ruleID, const std::string& profileID,
                            const std::string& filter = "ads.js")
{
    auto rule = std::make_shared<CustomRule>();
    rule->setRuleID(ruleID);
    rule->setBlockerProfileID(profileID);
    rule->setRuleName("Rule " + ruleID);
    rule->setAction(qm::BlockerAction::blockContent);
    rule->setFilter(filter);
    return rule;
}

// The name "Profile <profileID>" lets a rename such as "Renamed" be told apart from the first
// save.
BlockerProfilePtr makeNamedProfile(const std::string& profileID)
{
    auto profile = std::make_shared<BlockerProfile>();
    profile->setBlockerProfileID(profileID);
    profile->setName("Profile " + profileID);
    return profile;
}

// Rule IDs are "<profileID>-<index>": makeRules("p1", 3, f) gives p1-0, p1-1 and p1-2, which the
// removal case further down names directly.
std::vector<CustomRulePtr> makeRules(const std::string& profileID, std::size_t count,
                                     const std::string& filter)
{
    std::vector<CustomRulePtr> rules;
    for (std::size_t index = 0; index < count; ++index) {
        rules.push_back(makeNamedRule(profileID + "-" + std::to_string(index), profileID, filter));
    }
    return rules;
}

// Keeps the order the store returned, so it can check record order. A record with no ID becomes
// "<absent>", so the failure message shows the gap instead of failing on an empty optional.
template <typename Items> Strings identifiersOf(const Items& items)
{
    Strings identifiers;
    for (const auto& item : items) {
        identifiers.push_back(item->recordID.value_or("<absent>"));
    }
    return identifiers;
}

// Sorted, so that comparisons do not depend on the order in which the search store returns its
// rows.
Strings searchRuleIDs(const std::vector<qm::CustomRuleSearch>& rows)
{
    Strings identifiers;
    for (const auto& row : rows) {
        identifiers.push_back(row.ruleID().value_or("<absent>"));
    }
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

// Sync switched on or off by the test.
class TestSyncSwitch final : public qm::SyncSwitch {
public:
    // The flag is atomic, so the test can flip it while another thread reads it without a data
    // race.
    bool checkCloudStatus() const override { return on; }
    std::atomic<bool> on = false;
};

// The front end on the stores of a fresh home; counts its "syncPending" posts.
class SWDataWrapperTest : public testing::Test {
protected:
    // The constructor body runs after every member is built. The observer is therefore in place
    // before any test step, so even the first write's post is counted.
    SWDataWrapperTest()
    {
        m_observation = platform::defaultCenter().addObserver(
            "syncPending", &m_wrapper, [this](const platform::Notification&) { ++m_posts; });
    }

    // The wrapper reads this switch at each write, so it decides whether the next call journals at
    // all.
    void setSync(bool on) { m_syncSwitch.on = on; }

    // Counts both record kinds together. .value() assumes both count reads succeed.
    std::size_t journalSize()
    {
        return static_cast<std::size_t>(m_cloud.getBlockerProfileRecordsCount().value() +
                                        m_cloud.getCustomRuleRecordsCount().value());
    }

    // Returns "" for a row with no content and "<no row>" when the profile has no row for the
    // rule, so the two cases stay distinct.
    std::string searchContent(const std::string& profileID, const std::string& ruleID)
    {
        for (const auto& row : m_search.getCustomRulesSearch(profileID)) {
            if (row.ruleID() == ruleID) {
                return row.content().value_or("");
            }
        }
        return "<no row>";
    }

    // Declared first, so it is built before the stores below and destroyed after them.
    qmtest::ScopedHome m_home;
    TestSyncSwitch m_syncSwitch;
    qm::SWDataDatabase m_data;
    qm::SWCloudDatabase m_cloud;
    qm::SWSearchDatabase m_search;
    // Built after the switch and the three stores it is given, because members are built in
    // declaration order.
    SWDataWrapper m_wrapper{m_syncSwitch, m_data, m_cloud, m_search};
    std::atomic<int> m_posts = 0;
    platform::NotificationCenter::Observation m_observation;
};

// With sync off, every write must still reach the data store and the search store, while the
// journal stays empty and nothing is posted.
TEST_F(SWDataWrapperTest, SyncOffWritesNoJournalAndPostsNothing)
{
    setSync(false);
    const auto profile = makeNamedProfile("p1");
    const auto rule = makeNamedRule("r1", "p1");

    EXPECT_STORED(m_wrapper.addBlockerProfilesDetails({profile}));
    EXPECT_STORED(m_wrapper.addCustomRulesDetails({rule, makeNamedRule("r2", "p1")}));
    profile->setName("Renamed");
    EXPECT_STORED(m_wrapper.updateBlockerProfilesDetails({profile}));
    rule->setFilter("tracker.js");
    EXPECT_STORED(m_wrapper.updateCustomRulesDetails({rule}));
    EXPECT_STORED(m_wrapper.removeCustomRulesDetails({"r2"}));

    EXPECT_EQ(m_data.getBlockerProfile("p1").value()->name(), "Renamed");
    EXPECT_EQ(m_data.getCustomRule("r1").value()->filter(), "tracker.js");
    // A rule that has been removed reads back as a null pointer, not as an error.
    EXPECT_EQ(m_data.getCustomRule("r2").value(), nullptr);
    EXPECT_EQ(searchRuleIDs(m_search.searchCustomRulesSearch("p1 tracker.js")), Strings{"r1"});
    EXPECT_EQ(searchRuleIDs(m_search.getCustomRulesSearch("p1")), Strings{"r1"});

    // Removing the profile takes its remaining rule r1 with it, so the rule list ends up empty
    // too.
    EXPECT_STORED(m_wrapper.removeBlockerProfilesDetails({"p1"}));
    EXPECT_EQ(m_data.getBlockerProfilesCount(), 0);
    EXPECT_TRUE(m_data.getCustomRules().value().empty());
    EXPECT_EQ(journalSize(), 0U);
    EXPECT_EQ(m_posts, 0);
}

// Each call that journals must post exactly once, even with an empty list. A profile removal posts
// twice, whether or not the profile had rules. Search rebuilds and journal maintenance post
// nothing.
TEST_F(SWDataWrapperTest, EveryJournalStepPostsOnce)
{
    setSync(true);
    EXPECT_STORED(m_wrapper.addBlockerProfilesDetails(
        {makeNamedProfile("p1"), makeNamedProfile("p2"), makeNamedProfile("p3")}));
    EXPECT_STORED(
        m_wrapper.addCustomRulesDetails({makeNamedRule("r1", "p1"), makeNamedRule("r2", "p1")}));
    // The setup writes also posted, so the count starts again from zero before the cases run.
    m_posts = 0;
    // Each case pairs one call with the number of posts it must cause.
    struct Case {
        const char* operation;
        std::function<void()> run;
        int posts;
    };
    const std::vector<Case> cases = {
        {"add profiles",
         [&] { EXPECT_STORED(m_wrapper.addBlockerProfilesDetails({makeNamedProfile("p4")})); }, 1},
        {"update profiles",
         [&] { EXPECT_STORED(m_wrapper.updateBlockerProfilesDetails({makeNamedProfile("p4")})); },
         1},
        {"add rules",
         [&] { EXPECT_STORED(m_wrapper.addCustomRulesDetails({makeNamedRule("r3", "p2")})); }, 1},
        {"add no rules", [&] { EXPECT_STORED(m_wrapper.addCustomRulesDetails({})); }, 1},
        {"update rules",
         [&] { EXPECT_STORED(m_wrapper.updateCustomRulesDetails({makeNamedRule("r3", "p2")})); },
         1},
        {"remove rules",
         [&] {
             // "unknown" was never stored, yet the last check below expects it to get a deletion
             // record as well.
             EXPECT_STORED(m_wrapper.removeCustomRulesDetails({"r3", "unknown"}));
         },
         1},
        {"remove a profile with rules",
         [&] { EXPECT_STORED(m_wrapper.removeBlockerProfilesDetails({"p1"})); }, 2},
        {"remove a profile without rules",
         [&] { EXPECT_STORED(m_wrapper.removeBlockerProfilesDetails({"p3"})); }, 2},
        {"rebuild search", [&] { EXPECT_STORED(m_wrapper.addCurrentCustomRulesSearch("p2")); }, 0},
        {"journal maintenance",
         [&] {
             // A cutoff of 0 leaves every record in place here, because all of them were written
             // at real times after 0. The r1 deletion checked below therefore survives this step.
             EXPECT_STORED(m_wrapper.removeRecordsDetails(0));
             EXPECT_STORED(m_wrapper.removeSpecificRecordDetails(0, {"p1"}, {"r1"}));
             EXPECT_STORED(m_wrapper.processSyncRecordDetails({}, {}, {}));
             EXPECT_STORED(m_wrapper.updateRecordProcessingDetails({}, {}));
         },
         0},
    };
    // SCOPED_TRACE names the failing case, and the count is reset so each case is measured alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        m_posts = 0;
        c.run();
        EXPECT_EQ(m_posts, c.posts);
    }
    // Removing p1 journaled the deletion of its two rules as well.
    EXPECT_EQ(m_cloud.getCustomRuleRecord("r1").value()->operation, SyncRecordOperation::delete_);
    EXPECT_EQ(m_cloud.getCustomRuleRecord("r2").value()->operation, SyncRecordOperation::delete_);
    EXPECT_EQ(m_cloud.getBlockerProfileRecord("p3").value()->operation,
              SyncRecordOperation::delete_);
    EXPECT_EQ(m_cloud.getCustomRuleRecord("unknown").value()->operation,
              SyncRecordOperation::delete_);
}

// Rules in one add call are dated so that the first in the list is the newest. They are still
// journaled in list order, so the journal's newest record belongs to the last rule.
TEST_F(SWDataWrapperTest, RulesAreDatedNewestFirstAndJournaledInListOrder)
{
    setSync(true);
    const auto a = makeNamedRule("A", "p1");
    const auto b = makeNamedRule("B", "p1");
    const auto c = makeNamedRule("C", "p1");
    {
        // The stepping clock is scoped to the add, so each date read inside it differs and the
        // ordering checks below cannot tie.
        qmtest::SteppingClock clock;
        EXPECT_STORED(m_wrapper.addCustomRulesDetails({a, b, c}));
    }

    EXPECT_LT(c->addDate(), b->addDate());
    EXPECT_LT(b->addDate(), a->addDate());
    Strings stored;
    const auto rules = m_data.getCustomRules("p1").value();
    for (const auto& rule : rules) {
        stored.push_back(*rule->ruleID());
    }
    // The profile store lists the rules by newest date, which puts A first.
    EXPECT_EQ(stored, (Strings{"A", "B", "C"}));
    // Journaled A, B, C: the newest journal record is C's.
    const auto records = m_cloud.getCustomRuleRecords(-1).value();
    EXPECT_EQ(identifiersOf(records), (Strings{"C", "B", "A"}));
    EXPECT_LT(records[2]->addDate, records[1]->addDate);
    // The journal record of A is dated after A's own stamp, because journaling follows stamping.
    EXPECT_GT(records[0]->addDate, a->addDate());
    // The records carry the stamped rules.
    EXPECT_EQ(records[2]->customRule->addDate(), a->addDate());
    EXPECT_EQ(records[2]->customRule->modDate(), a->modDate());
}

// ManualClock fixes the dates, so a record made at 10 and saved again at 20 must end with addDate
// 10 and modDate 20.
TEST_F(SWDataWrapperTest, SavingTwiceKeepsOneRecordThatRemovalTurnsIntoADeletion)
{
    setSync(true);
    const auto profile = makeNamedProfile("p1");
    qmtest::ManualClock clock(10);
    EXPECT_STORED(m_wrapper.addBlockerProfilesDetails({profile}));
    auto marked = m_cloud.getBlockerProfileRecord("p1").value();
    // Marks the record as being processed (processing 1), as a sync pass would, so the test can
    // check that a later save clears the mark.
    EXPECT_STORED(m_wrapper.updateRecordProcessingDetails({marked}, {}));
    EXPECT_EQ(m_cloud.getBlockerProfileRecord("p1").value()->processing, 1);

    clock.set(20);
    profile->setName("Renamed");
    EXPECT_STORED(m_wrapper.updateBlockerProfilesDetails({profile}));

    EXPECT_EQ(m_cloud.getBlockerProfileRecordsCount(), 1);
    auto record = m_cloud.getBlockerProfileRecord("p1").value();
    // A new save resets processing to 0, which tells the pass that read the old version that this
    // record is not yet uploaded.
    EXPECT_EQ(record->processing, 0);
    EXPECT_EQ(record->addDate, 10);
    EXPECT_EQ(record->modDate, 20);
    EXPECT_EQ(record->blockerProfile->name(), "Renamed");
    EXPECT_EQ(record->blockerProfile->modDate(), 20);

    // Removing p1 turns the one save record into a deletion instead of adding a second record, so
    // the count stays at 1.
    EXPECT_STORED(m_wrapper.removeBlockerProfilesDetails({"p1"}));
    EXPECT_EQ(m_cloud.getBlockerProfileRecordsCount(), 1);
    EXPECT_EQ(m_cloud.getBlockerProfileRecord("p1").value()->operation,
              SyncRecordOperation::delete_);
}

TEST_F(SWDataWrapperTest, RemovingAProfileRemovesAllItsRulesAndSearchRows)
{
    setSync(false);
    EXPECT_STORED(
        m_wrapper.addBlockerProfilesDetails({makeNamedProfile("p1"), makeNamedProfile("p2")}));
    EXPECT_STORED(m_wrapper.addCustomRulesDetails(
        {makeNamedRule("r1", "p1"), makeNamedRule("r2", "p1"), makeNamedRule("other", "p2")}));

    EXPECT_STORED(m_wrapper.removeBlockerProfilesDetails({"p1"}));

    EXPECT_EQ(m_data.getBlockerProfile("p1").value(), nullptr);
    EXPECT_EQ(m_data.getCustomRulesCount("p1"), 0);
    EXPECT_TRUE(m_search.getCustomRulesSearch("p1").empty());
    EXPECT_EQ(m_data.getCustomRulesCount("p2"), 1);
    EXPECT_EQ(searchRuleIDs(m_search.getCustomRulesSearch("p2")), Strings{"other"});
}

// The batch size is count in both runs: count - 1 rules in profile p<count> plus one in q<count>.
// At kSearchUpdateLimit the rows are updated one by one and nothing is logged. At
// kSearchUpdateLimit + 1 the rebuild runs and logs "Finished updating search" once.
TEST_F(SWDataWrapperTest, ManyChangedRulesRebuildTheSearchOfEachRulesProfile)
{
    setSync(false);
    for (const std::size_t count :
         {SWDataWrapper::kSearchUpdateLimit, SWDataWrapper::kSearchUpdateLimit + 1}) {
        SCOPED_TRACE(count);
        const std::string profileID = "p" + std::to_string(count);
        const std::string otherID = "q" + std::to_string(count);
        // Each run uses profile IDs that include count, so the two runs' rows never mix.
        auto rules = makeRules(profileID, count - 1, "before.js");
        rules.push_back(makeNamedRule(otherID + "-0", otherID, "before.js"));
        EXPECT_STORED(m_wrapper.addCustomRulesDetails(rules));
        for (const auto& rule : rules) {
            rule->setFilter("after.js");
        }
        // The capture is created after the add, so only log lines from the update are counted.
        platform::LogCapture log;

        EXPECT_STORED(m_wrapper.updateCustomRulesDetails(rules));

        const bool rebuilt = count > SWDataWrapper::kSearchUpdateLimit;
        EXPECT_EQ(m_search.searchCustomRulesSearch(profileID + " after.js").size(), count - 1);
        // Logged by the rebuild, which the search above came after.
        EXPECT_EQ(log.count("Finished updating search"), rebuilt ? 1U : 0U);
        EXPECT_EQ(m_search.getCustomRulesSearch(profileID).size(), count - 1);
        // A rule of another profile gets its new text on either path.
        EXPECT_EQ(m_search.searchCustomRulesSearch(otherID + " after.js").size(), 1U);
        EXPECT_TRUE(m_search.searchCustomRulesSearch(otherID + " before.js").empty());
        EXPECT_EQ(m_data.getCustomRule(otherID + "-0").value()->filter(), "after.js");
    }
}

// Makes the search store's per-rule staging fail while the data store still writes. Each failure
// must be logged once and the call must report failure.
TEST_F(SWDataWrapperTest, FailedSearchWritesOfChangedOrRemovedRulesAreLogged)
{
    setSync(false);
    EXPECT_STORED(
        m_wrapper.addCustomRulesDetails({makeNamedRule("r1", "p1"), makeNamedRule("r2", "p1")}));
    // The search store's writes by rule cannot stage their rules.
    m_search.queue().sync([&] {
        // A TEMP view is looked up before a main-schema object of the same name on this
        // connection. A one-column view cannot take inserts, so staging fails.
        ASSERT_EQ(sqlite3_exec(m_search.connection(),
                               "CREATE TEMP VIEW SearchRuleStage AS SELECT 1 AS ruleID", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    });
    platform::LogCapture log;

    // The rules are written; the search rows that were not are reported too.
    EXPECT_FALSE(
        m_wrapper.updateCustomRulesDetails({makeNamedRule("r1", "p1", "changed.js")}).ok());
    EXPECT_FALSE(m_wrapper.removeCustomRulesDetails({"r2"}).ok());

    EXPECT_EQ(log.count(std::string(qm::SWSearchDatabase::kUpdateFailed)), 1U);
    EXPECT_EQ(log.count(std::string(qm::SWSearchDatabase::kRemovalFailed)), 1U);
    EXPECT_EQ(m_data.getCustomRule("r1").value()->filter(), "changed.js");
    EXPECT_EQ(m_data.getCustomRulesCount("p1"), 1);
    // r2 is gone from the data store but keeps its search row, and r1 keeps its old row, because
    // neither search write went through.
    EXPECT_EQ(searchRuleIDs(m_search.getCustomRulesSearch("p1")), (Strings{"r1", "r2"}));
}

// Rebuilding a profile's search from the data store must refill an index that was emptied by a
// restore.
TEST_F(SWDataWrapperTest, RebuildingSearchRefillsARestoredIndex)
{
    setSync(false);
    EXPECT_STORED(
        m_wrapper.addCustomRulesDetails({makeNamedRule("r1", "p1"), makeNamedRule("r2", "p1")}));
    // Rebuilding a profile that has no rules must succeed and add no rows.
    EXPECT_STORED(m_wrapper.addCurrentCustomRulesSearch("empty-profile"));
    EXPECT_TRUE(m_search.getCustomRulesSearch("empty-profile").empty());
    // Empties the search store and sets its restored flag; the getCustomRulesSearch check below
    // confirms p1 has no rows left.
    ASSERT_TRUE(m_search.restoreDatabase(false));
    ASSERT_TRUE(m_search.restored());
    ASSERT_TRUE(m_search.getCustomRulesSearch("p1").empty());

    EXPECT_STORED(m_wrapper.addCurrentCustomRulesSearch("p1"));

    EXPECT_EQ(searchRuleIDs(m_search.searchCustomRulesSearch("p1 ads.js")), (Strings{"r1", "r2"}));
}

// All records are written at 10. The sync pass is taken to start at 20, so its cleanup removes
// only records last changed before 20.
TEST_F(SWDataWrapperTest, JournalMaintenanceForTheSyncEngine)
{
    setSync(true);
    qmtest::ManualClock clock(10);
    EXPECT_STORED(
        m_wrapper.addCustomRulesDetails({makeNamedRule("r1", "p1"), makeNamedRule("r2", "p1")}));
    EXPECT_STORED(m_wrapper.addBlockerProfilesDetails({makeNamedProfile("p1")}));

    // The pass starts at 20 and marks what it read.
    const auto rules = m_cloud.getCustomRuleRecords(-1).value();
    const auto profiles = m_cloud.getBlockerProfileRecords(-1).value();
    // Marks the records just read as being processed, as a pass does before uploading them.
    EXPECT_STORED(m_wrapper.updateRecordProcessingDetails(profiles, rules));
    // The record objects passed in are updated as well as the stored ones, so rules[0] already
    // shows processing 1.
    EXPECT_EQ(rules[0]->processing, 1);
    EXPECT_EQ(m_cloud.getCustomRuleRecord("r1").value()->processing, 1);

    // r2 changes during the upload; the cleanup keeps it.
    clock.set(25);
    EXPECT_STORED(m_wrapper.updateCustomRulesDetails({makeNamedRule("r2", "p1", "changed.js")}));
    // p1 and r1 were last changed at 10, before 20, so they go. r2 was saved again at 25, so it
    // stays even though it is listed.
    EXPECT_STORED(m_wrapper.removeSpecificRecordDetails(20, {"p1"}, {"r1", "r2"}));
    EXPECT_EQ(identifiersOf(m_cloud.getCustomRuleRecords(-1).value()), Strings{"r2"});
    EXPECT_EQ(m_cloud.getBlockerProfileRecordsCount(), 0);

    EXPECT_STORED(
        m_wrapper.updateRecordProcessingDetails({}, m_cloud.getCustomRuleRecords(-1).value()));
    // r2's date is 25, so a cutoff of 25 keeps it and a cutoff of 26 removes it.
    EXPECT_STORED(m_wrapper.removeRecordsDetails(25));
    EXPECT_EQ(m_cloud.getCustomRuleRecordsCount(), 1);
    EXPECT_STORED(m_wrapper.removeRecordsDetails(26));
    EXPECT_EQ(m_cloud.getCustomRuleRecordsCount(), 0);

    const auto field =
        std::make_shared<qm::RecordField>(qm::RecordField{"r1", qmtest::bytesOf("system fields")});
    const auto deleted =
        std::make_shared<qm::RecordField>(qm::RecordField{"p9", qmtest::bytesOf("gone")});
    // Saves the fields for r1 and p9. The next call names p9 in its second list, which removes
    // p9's field and leaves r1's.
    EXPECT_STORED(m_wrapper.processSyncRecordDetails({field, deleted}, {}, {}));
    EXPECT_STORED(m_wrapper.processSyncRecordDetails({}, {"p9"}, {}));
    EXPECT_NE(m_cloud.getRecordField("r1").value(), nullptr);
    EXPECT_EQ(m_cloud.getRecordField("p9").value(), nullptr);

    const auto profileRecord = std::make_shared<qm::BlockerProfileRecord>(
        *makeNamedProfile("p5"), SyncRecordOperation::save);
    const auto ruleRecord = std::make_shared<qm::CustomRuleRecord>(*makeNamedRule("r5", "p5"),
                                                                   SyncRecordOperation::save);
    clock.set(30);
    // Records are stamped with the clock time when they are added, which is why both dates read 30
    // after the call.
    EXPECT_STORED(m_wrapper.addRecordsDetails({profileRecord}, {ruleRecord}));
    EXPECT_EQ(profileRecord->addDate, 30);
    EXPECT_EQ(ruleRecord->modDate, 30);
    EXPECT_EQ(journalSize(), 2U);

    // Clears both journals and the saved record fields, as the r1 check below confirms.
    EXPECT_STORED(m_wrapper.removeAllDetails());
    EXPECT_EQ(journalSize(), 0U);
    EXPECT_EQ(m_cloud.getRecordField("r1").value(), nullptr);
}

// The whole store journalled again takes the place of the waiting saves
// only: a deletion waiting to go up stays, or the deleted item would come
// back from another home.
TEST_F(SWDataWrapperTest, ReplacingTheJournalKeepsTheDeletionsWaitingToGoUp)
{
    setSync(true);
    EXPECT_STORED(m_wrapper.addBlockerProfilesDetails({makeNamedProfile("p1")}));
    EXPECT_STORED(m_wrapper.addCustomRulesDetails(
        {makeNamedRule("r1", "p1", "a.js"), makeNamedRule("r2", "p1", "b.js")}));
    EXPECT_STORED(m_wrapper.removeCustomRulesDetails({"r2"}));
    const auto field =
        std::make_shared<qm::RecordField>(qm::RecordField{"r1", qmtest::bytesOf("new zone")});
    // Saves a field for r1, so the test can check that replacing the journal does not touch
    // fields.
    EXPECT_STORED(m_wrapper.processSyncRecordDetails({field}, {}, {}));

    auto renamed = makeNamedRule("r1", "p1", "a.js");
    renamed->setRuleName("Whole store");
    EXPECT_STORED(m_wrapper.replaceAllDetails(
        {}, {std::make_shared<qm::CustomRuleRecord>(*renamed, SyncRecordOperation::save)}));

    // The replacement held no profiles, so the earlier save record for p1 is gone.
    EXPECT_EQ(m_cloud.getBlockerProfileRecordsCount(), 0);
    auto journalled = identifiersOf(m_cloud.getCustomRuleRecords(-1).value());
    std::sort(journalled.begin(), journalled.end());
    EXPECT_EQ(journalled, (Strings{"r1", "r2"}));
    EXPECT_EQ(m_cloud.getCustomRuleRecord("r1").value()->customRule->ruleName(), "Whole store");
    EXPECT_EQ(m_cloud.getCustomRuleRecord("r2").value()->operation, SyncRecordOperation::delete_);
    EXPECT_NE(m_cloud.getRecordField("r1").value(), nullptr);

    // Fields are cleared only by this separate call.
    EXPECT_STORED(m_wrapper.removeAllRecordFieldsDetails());
    EXPECT_EQ(m_cloud.getRecordField("r1").value(), nullptr);
}

} // namespace

namespace {

// The decision reads in the turn that writes it: what it decides is stored,
// indexed and journaled as adds and updates are; no decision writes nothing.
TEST_F(SWDataWrapperTest, ChangesDecidedInOneTurnAreWrittenInIt)
{
    // changeCustomRulesDetails runs the given function inside the write turn. What the function
    // returns, if anything, is then written to both stores and journaled.
    setSync(true);
    EXPECT_STORED(m_wrapper.addBlockerProfilesDetails({makeNamedProfile("p1")}));
    EXPECT_STORED(m_wrapper.addCustomRulesDetails({makeNamedRule("r1", "p1")}));
    const auto journaled = journalSize();

    // The function reads with the InTurn calls. Returning an empty optional must leave the journal
    // unchanged.
    EXPECT_STORED(m_wrapper.changeCustomRulesDetails([&] {
        EXPECT_NE(m_data.getBlockerProfileInTurn("p1").value(), nullptr);
        return std::optional<SWDataWrapper::CustomRuleChanges>();
    }));
    EXPECT_EQ(journalSize(), journaled);

    EXPECT_STORED(m_wrapper.changeCustomRulesDetails([&] {
        auto found =
            m_data.getCustomRulesByTypeInTurn("p1", qm::BlockerAction::blockContent).value();
        EXPECT_EQ(found.size(), 1u);
        found.front()->setRuleName("renamed");
        // The first list holds rules to add and the second holds rules to update. r1 is updated
        // through the object that was just read.
        return std::optional(SWDataWrapper::CustomRuleChanges{{makeNamedRule("r2", "p1")}, found});
    }));

    EXPECT_EQ(m_data.getCustomRulesCount("p1"), 2);
    EXPECT_EQ(m_data.getCustomRule("r1").value()->ruleName(), "renamed");
    EXPECT_EQ(searchRuleIDs(m_search.getCustomRulesSearch("p1")), (Strings{"r1", "r2"}));
    EXPECT_EQ(journalSize(), journaled + 1); // r1's record renewed, r2's added
}

// A large batch's rows are made behind the turn: a search still finds them all.
TEST_F(SWDataWrapperTest, ManyRulesDecidedInOneTurnAreAllSearchedAndJournaled)
{
    // The run with kSearchUpdateLimit + 1 rules takes the path where the rows are written behind
    // the turn. The other run writes its rows inside the turn.
    setSync(true);
    for (const std::size_t count :
         {SWDataWrapper::kSearchUpdateLimit, SWDataWrapper::kSearchUpdateLimit + 1}) {
        SCOPED_TRACE(count);
        const std::string profileID = "p" + std::to_string(count);
        const auto journaled = journalSize();

        EXPECT_TRUE(m_wrapper.changeCustomRulesDetails([&] {
            return std::optional(
                SWDataWrapper::CustomRuleChanges{makeRules(profileID, count, "decided.js"), {}});
        }));

        EXPECT_EQ(m_search.searchCustomRulesSearch(profileID + " decided.js").size(), count);
        // Each decided rule adds exactly one journal record, so the journal grows by count.
        EXPECT_EQ(journalSize(), journaled + count);
    }
}

// A search finds added rules in the order the profile store keeps them (the
// list's reverse: the first rule is stored last), however they were added and
// whether their search rows were written in the turn or behind it.
TEST_F(SWDataWrapperTest, AddedRulesSearchRowsFollowTheProfileStoresOrder)
{
    // Each of the two ways of adding is run with 3 rules and with a batch over the limit, which
    // gives four profiles such as "w0n3" and "w1n<limit + 1>".
    const std::size_t overLimit = SWDataWrapper::kSearchUpdateLimit + 1;
    const std::function<void(const std::vector<CustomRulePtr>&)> addedBy[] = {
        [&](const auto& rules) { EXPECT_STORED(m_wrapper.addCustomRulesDetails(rules)); },
        [&](const auto& rules) {
            EXPECT_TRUE(m_wrapper.changeCustomRulesDetails([&] {
                return std::optional(SWDataWrapper::CustomRuleChanges{rules, {}});
            }));
        },
    };
    int way = 0;
    for (const auto& add : addedBy) {
        for (const std::size_t count : {std::size_t{3}, overLimit}) {
            const std::string profileID = "w" + std::to_string(way) + "n" + std::to_string(count);
            SCOPED_TRACE(profileID);
            const auto rules = makeRules(profileID, count, "ordered.js");
            add(rules);
            // Waits for rows being written behind the turn, so the query sees every row.
            m_search.waitForWritesBehind();

            Strings newestStoredLast;
            // The expected order is the list reversed, which is the order the profile store keeps
            // the rules in.
            for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
                newestStoredLast.push_back(*(*rule)->ruleID());
            }
            const auto query = qm::customRuleSearchQuery("ordered.js", profileID);
            ASSERT_TRUE(query);
            EXPECT_EQ(m_search.searchCustomRuleIDs(*query, profileID), newestStoredLast);
        }
        ++way;
    }
}

} // namespace

namespace {

// Every change whose search rows follow its profile-store commit marks the
// search store from before that commit until the rows are committed: a
// process killed in between leaves a store that the next start refills.
TEST_F(SWDataWrapperTest, SearchRowsThatFollowAProfileStoreCommitAreMarkedUntilCommitted)
{
    // Profile "gone" and rule g1 exist only for the profile-removal case. p1 starts with p1-0,
    // p1-1 and p1-2.
    EXPECT_STORED(
        m_wrapper.addBlockerProfilesDetails({makeNamedProfile("p1"), makeNamedProfile("gone")}));
    EXPECT_STORED(m_wrapper.addCustomRulesDetails(makeRules("p1", 3, "ads.js")));
    EXPECT_STORED(m_wrapper.addCustomRulesDetails({makeNamedRule("g1", "gone")}));
    const struct {
        const char* name;
        std::function<void()> change;
        // Each case pairs a change with a check that can see its data-store commit from another
        // connection.
        std::function<bool(qm::SWDataDatabase&)> committed;
    } cases[] = {
        {"rules added",
         [&] { EXPECT_STORED(m_wrapper.addCustomRulesDetails({makeNamedRule("new", "p1")})); },
         [](qm::SWDataDatabase& data) { return data.getCustomRule("new").value() != nullptr; }},
        {"rules changed",
         [&] {
             EXPECT_STORED(
                 m_wrapper.updateCustomRulesDetails({makeNamedRule("p1-0", "p1", "changed.js")}));
         },
         [](qm::SWDataDatabase& data) {
             return data.getCustomRule("p1-0").value()->filter() == "changed.js";
         }},
        {"rules decided in one turn",
         [&] {
             EXPECT_STORED(m_wrapper.changeCustomRulesDetails([] {
                 return std::optional(
                     SWDataWrapper::CustomRuleChanges{{makeNamedRule("decided", "p1")}, {}});
             }));
         },
         [](qm::SWDataDatabase& data) { return data.getCustomRule("decided").value() != nullptr; }},
        // Witnessed by what is left: a failed read finds nothing.
        {"rules removed",
         [&] {
             EXPECT_STORED(m_wrapper.removeCustomRulesDetails({"p1-1", "p1-2"}));
         },
         [](qm::SWDataDatabase& data) { return data.getCustomRulesCount("p1") == 3; }},
        {"a profile removed",
         [&] { EXPECT_STORED(m_wrapper.removeBlockerProfilesDetails({"gone"})); },
         [](qm::SWDataDatabase& data) { return data.getBlockerProfiles().value().size() == 1; }},
    };
    qm::SWDataDatabase observer; // a connection of its own sees the commit
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // While the hold is active, the change's search rows cannot commit. The test therefore
        // stops between the two commits.
        qmtest::SearchStoreHold hold(m_search);
        std::thread change(c.change);

        ASSERT_TRUE(qmtest::pollUntil([&] { return c.committed(observer); }));
        // A fresh connection must see the restored mark while the rows are still held back.
        EXPECT_TRUE(qm::SWSearchDatabase().restored());

        // Releases the held rows and joins the thread, then waits for any rows written behind.
        // Only after that must the mark be gone.
        hold.release();
        change.join();
        m_search.waitForWritesBehind();
        EXPECT_FALSE(qm::SWSearchDatabase().restored());
    }
}

// The home of the process that the next test has killed between the commits.
constexpr const char* kKilledRemovalHomeVariable = "QM_TEST_KILLED_REMOVAL_HOME";
// The number of rules the child removes, and the number of search rows the parent expects to find
// left over.
constexpr std::size_t kKilledRules = 500;

// Run by the next test as a process of its own: all its rules removed, it is
// killed once the profile store has committed, before the search store has.
TEST(SWDataWrapperKilledProcess, DISABLED_DiesBetweenTheProfileAndTheSearchCommits)
{
    // Reads the parent's home from the environment and points QUILLMERE_HOME at it, so the stores
    // below open in the parent's home.
    const char* home = std::getenv(kKilledRemovalHomeVariable);
    ASSERT_NE(home, nullptr);
    const qmtest::ScopedEnvironment inHome("QUILLMERE_HOME", std::string(home));
    TestSyncSwitch syncSwitch;
    qm::SWDataDatabase data;
    qm::SWCloudDatabase cloud;
    qm::SWSearchDatabase search;
    SWDataWrapper wrapper(syncSwitch, data, cloud, search);
    const auto rules = makeRules("p1", kKilledRules, "ads.js");
    EXPECT_STORED(wrapper.addCustomRulesDetails(rules));
    // p2's single rule is outside the removal, so the poll below can tell a committed removal from
    // a failed read.
    EXPECT_STORED(wrapper.addCustomRulesDetails({makeNamedRule("kept", "p2")}));
    Strings ruleIDs;
    for (const auto& rule : rules) {
        ruleIDs.push_back(*rule->ruleID());
    }

    // Holds the search store, so the removal's search rows cannot commit after the profile store
    // has committed.
    qmtest::SearchStoreHold hold(search);
    std::thread killer([&hold] {
        qm::SWDataDatabase observer;
        // Witnessed by the rule left: a failed read finds nothing.
        if (qmtest::pollUntil([&] {
                return observer.getCustomRulesCount("p2") == 1 &&
                       observer.getCustomRulesCount("p1") == 0;
            })) {
            // SIGKILL cannot be caught, so the process dies here without committing the held
            // search rows.
            std::raise(SIGKILL);
        }
        hold.release(); // not seen: the removal ends, and the test fails
    });
    EXPECT_STORED(wrapper.removeCustomRulesDetails(ruleIDs));
    killer.join();
}

// Checks the result of the killed child: its rules are gone from the profile store, but all 500
// search rows remain and the store is marked restored.
TEST_F(SWDataWrapperTest, ARemovalKilledBeforeItsSearchRowsCommittedHasTheNextStartRefillThem)
{
    const qmtest::ScopedEnvironment home(kKilledRemovalHomeVariable, m_home.path().string());
    qmtest::ChildTestProcess child(
        "SWDataWrapperKilledProcess.DISABLED_DiesBetweenTheProfileAndTheSearchCommits");
    ASSERT_TRUE(child.started());
    // A killed child cannot report success.
    EXPECT_FALSE(child.succeeded());

    qm::SWSearchDatabase reopened;
    EXPECT_EQ(m_data.getCustomRulesCount("p1"), 0);
    EXPECT_EQ(reopened.getCustomRulesSearch("p1").size(), kKilledRules);
    ASSERT_TRUE(reopened.restored());

    // What the next start does with a restored store.
    EXPECT_STORED(
        SWDataWrapper(m_syncSwitch, m_data, m_cloud, reopened).addCurrentCustomRulesSearch("p1"));
    EXPECT_TRUE(reopened.markRefilled());
    EXPECT_TRUE(reopened.searchCustomRulesSearch("p1 ads.js").empty());
    EXPECT_FALSE(qm::SWSearchDatabase().restored());
}

// The home and the edit of the process that the next test has killed
// between an edit's commit and its journal's.
constexpr const char* kUnjournalledHomeVariable = "QM_TEST_UNJOURNALLED_HOME";
constexpr const char* kUnjournalledEditVariable = "QM_TEST_UNJOURNALLED_EDIT";
// The number of rules in each killed edit, and the size each rule count check below expects.
constexpr std::size_t kUnjournalledRules = 200;

// The edits killed, each in a home of its own: what the child does with sync
// on, when it is killed, and the journal a restart must have.
struct UnjournalledEdit {
    const char* name;
    std::function<void(SWDataWrapper&)> edit;
    std::function<bool(qm::SWDataDatabase&)> committed;
    Strings profileSaves;
    Strings profileDeletions;
    std::size_t ruleSaves;
    std::size_t ruleDeletions;
};

// A function-local static, so the child and the parent both build the same list and can match an
// edit by name.
const std::vector<UnjournalledEdit>& unjournalledEdits()
{
    static const std::vector<UnjournalledEdit> edits{
        {"rules added",
         [](SWDataWrapper& wrapper) {
             EXPECT_STORED(wrapper.addCustomRulesDetails(makeRules("p1", kUnjournalledRules, "a")));
         },
         [](qm::SWDataDatabase& data) {
             // The child's 200 rules in p1 are committed only when all of them can be seen.
             return data.getCustomRulesCount("p1") == std::int64_t(kUnjournalledRules);
         },
         {},
         {},
         kUnjournalledRules,
         0},
        {"a profile and its rules removed",
         [](SWDataWrapper& wrapper) {
             EXPECT_STORED(wrapper.removeBlockerProfilesDetails({"gone"}));
         },
         [](qm::SWDataDatabase& data) {
             // "kept" keeps its one rule, so an empty "gone" means the removal committed and not
             // that the read failed.
             return data.getCustomRulesCount("gone") == 0 && data.getCustomRulesCount("kept") == 1;
         },
         {},
         {"gone"},
         0,
         kUnjournalledRules},
    };
    return edits;
}

// Run by the next test as a process of its own: with sync on, it journals a
// profile to keep and one to remove, with their rules, then makes the edit
// and is killed once the profile store has committed it, before the journal
// has.
TEST(SWDataWrapperKilledProcess, DISABLED_DiesBetweenTheEditAndTheJournalCommits)
{
    const char* home = std::getenv(kUnjournalledHomeVariable);
    const char* editName = std::getenv(kUnjournalledEditVariable);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(editName, nullptr);
    const auto& edits = unjournalledEdits();
    // Picks the edit whose name the parent passed in. ASSERT_NE stops the child if the name does
    // not match any edit.
    const auto edit = std::find_if(edits.begin(), edits.end(), [&](const UnjournalledEdit& e) {
        return std::string(e.name) == editName;
    });
    ASSERT_NE(edit, edits.end());
    const qmtest::ScopedEnvironment inHome("QUILLMERE_HOME", std::string(home));
    TestSyncSwitch syncSwitch;
    syncSwitch.on = true;
    qm::SWDataDatabase data;
    qm::SWCloudDatabase cloud;
    qm::SWSearchDatabase search;
    SWDataWrapper wrapper(syncSwitch, data, cloud, search);
    EXPECT_STORED(wrapper.addBlockerProfilesDetails({makeNamedProfile("kept")}));
    EXPECT_STORED(wrapper.addBlockerProfilesDetails({makeNamedProfile("gone")}));
    EXPECT_STORED(wrapper.addCustomRulesDetails({makeNamedRule("kept-rule", "kept")}));
    EXPECT_STORED(wrapper.addCustomRulesDetails(makeRules("gone", kUnjournalledRules, "b")));
    // What the journal holds before the edit is as good as uploaded.
    EXPECT_STORED(wrapper.removeAllDetails());

    // Holds the cloud store, so the edit's journal records cannot commit after the data store has
    // committed.
    qmtest::SearchStoreHold hold(cloud);
    std::thread killer([&] {
        qm::SWDataDatabase observer;
        // Kills the process once the edit can be seen from a connection of its own. Only a timeout
        // falls through to the release.
        if (qmtest::pollUntil([&] { return edit->committed(observer); })) {
            std::raise(SIGKILL);
        }
        hold.release(); // not seen: the edit ends, and the test fails
    });
    edit->edit(wrapper);
    killer.join();
}

// Each edit runs in a new home with a child of its own. The test then reopens the stores with sync
// on and expects one journaling call to catch up.
TEST(SWDataWrapperKilledEditTest, AnEditKilledBeforeItsJournalCommittedIsJournalledAtTheNextStart)
{
    for (const auto& edit : unjournalledEdits()) {
        SCOPED_TRACE(edit.name);
        const qmtest::ScopedHome home;
        const qmtest::ScopedEnvironment homeVariable(kUnjournalledHomeVariable,
                                                     home.path().string());
        const qmtest::ScopedEnvironment editVariable(kUnjournalledEditVariable, edit.name);
        {
            qmtest::ChildTestProcess child(
                "SWDataWrapperKilledProcess.DISABLED_DiesBetweenTheEditAndTheJournalCommits");
            ASSERT_TRUE(child.started());
            EXPECT_FALSE(child.succeeded());
        }

        // The next start, with sync on.
        TestSyncSwitch syncSwitch;
        syncSwitch.on = true;
        qm::SWDataDatabase data;
        qm::SWCloudDatabase cloud;
        qm::SWSearchDatabase search;
        SWDataWrapper wrapper(syncSwitch, data, cloud, search);
        ASSERT_TRUE(edit.committed(data));
        // No rule records exist: the setup journal was cleared and the edit's records never
        // committed.
        ASSERT_EQ(cloud.getCustomRuleRecordsCount(), 0);
        int posts = 0;
        // Registered only after the stores have been opened, so the single expected post comes
        // from journalUnjournalledChanges.
        const auto observation = platform::defaultCenter().addObserver(
            "syncPending", &wrapper, [&posts](const platform::Notification&) { ++posts; });
        EXPECT_STORED(wrapper.journalUnjournalledChanges());

        // Returns the sorted IDs of the records that have the given operation, for comparison with
        // the edit's expected lists.
        const auto records = [&](auto all, SyncRecordOperation operation) {
            Strings identifiers;
            for (const auto& record : all) {
                if (record->operation == operation) {
                    identifiers.push_back(record->recordID.value_or("<absent>"));
                }
            }
            std::sort(identifiers.begin(), identifiers.end());
            return identifiers;
        };
        const auto profiles = cloud.getBlockerProfileRecords(-1).value();
        const auto rules = cloud.getCustomRuleRecords(-1).value();
        EXPECT_EQ(records(profiles, SyncRecordOperation::save), edit.profileSaves);
        EXPECT_EQ(records(profiles, SyncRecordOperation::delete_), edit.profileDeletions);
        EXPECT_EQ(records(rules, SyncRecordOperation::save).size(), edit.ruleSaves);
        EXPECT_EQ(records(rules, SyncRecordOperation::delete_).size(), edit.ruleDeletions);
        // Catching up on many changes must post only once.
        EXPECT_EQ(posts, 1);

        // Journalled once: a later start finds nothing left.
        EXPECT_STORED(wrapper.removeAllDetails());
        EXPECT_STORED(wrapper.journalUnjournalledChanges());
        EXPECT_EQ(cloud.getBlockerProfileRecordsCount(), 0);
        EXPECT_EQ(cloud.getCustomRuleRecordsCount(), 0);
    }
}

} // namespace
