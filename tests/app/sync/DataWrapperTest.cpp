/*
 * Exercises qm::DataWrapper, which writes the changes it is given into one installation's three
 * stores (profile database, search database and journal) and posts kSyncPending.
 * processSyncDetails applies changes from the cloud without journalling them.
 * processSyncMergeDetails writes merged items and also journals them. The add…RecordsDetails
 * methods journal items only when sync is on or forced. Tests watch the stores through
 * StatementTrace, which records the SQL each connection runs, through the stores' getters, and
 * through a NotificationRecorder. The clock is overridden to kNow so that stamped dates can be
 * predicted.
 */
#include "app/sync/DataWrapper.h"

#include "StatementTrace.h"
#include "SyncTestSupport.h"
#include "model/CustomRuleSearch.h"
#include "platform/Clock.h"
#include "support/Polling.h"
#include "support/ScopedEnvironment.h"
#include "support/SearchStoreHold.h"
#include "support/Stored.h"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

using qm::SyncRecordOperation;
using synctest::makeProfile;
using synctest::makeRule;
using Strings = std::vector<std::string>;

using synctest::kNow;
// The two statements an empty transaction runs; tests compare whole traces against this pair or
// two copies of it.
const Strings kTransaction = {"BEGIN TRANSACTION", "COMMIT TRANSACTION"};
using synctest::kSyncPending;

Strings ruleIDsOf(const std::vector<qm::CustomRulePtr>& rules)
{
    Strings ruleIDs;
    for (const auto& rule : rules) {
        // A rule without an ID contributes "" so the result still has one entry per rule.
        ruleIDs.push_back(rule->ruleID().value_or(""));
    }
    return ruleIDs;
}

Strings ruleIDsOf(const std::vector<qm::CustomRuleSearch>& rows)
{
    Strings ruleIDs;
    for (const auto& row : rows) {
        ruleIDs.push_back(row.ruleID().value_or(""));
    }
    return ruleIDs;
}

// The rule identifiers in the order the statements inserted them.
Strings insertedRuleIDs(const synctest::StatementTrace& trace, const Strings& candidates)
{
    // Statements are scanned in the order they ran, and a candidate matches when its quoted ID,
    // such as 'C', appears in the text. If one statement held several IDs, they would be added in
    // candidate order.
    Strings inserted;
    for (const auto& statement : trace.startingWith("INSERT INTO CustomRules")) {
        for (const auto& ruleID : candidates) {
            if (statement.find("'" + ruleID + "'") != std::string::npos) {
                inserted.push_back(ruleID);
            }
        }
    }
    return inserted;
}

qm::BlockerProfilePtr datedProfile(const std::string& blockerProfileID, double date)
{
    // The add and modification dates are set to the same value so a test can tell whether a write
    // kept the cloud's date or stamped kNow.
    auto profile = makeProfile(blockerProfileID);
    profile->setAddDate(date);
    profile->setModDate(date);
    return profile;
}

qm::CustomRulePtr datedRule(const std::string& ruleID, const std::string& blockerProfileID,
                            double date)
{
    auto rule = makeRule(ruleID, blockerProfileID);
    rule->setAddDate(date);
    rule->setModDate(date);
    return rule;
}

class DataWrapperTest : public synctest::SyncTest {
protected:
    // Stores items as another installation's sync would have them.
    void store(const std::vector<qm::BlockerProfilePtr>& profiles,
               const std::vector<qm::CustomRulePtr>& rules)
    {
        // Only the added lists are filled, as a fetch from the cloud would deliver them;
        // EXPECT_STORED checks the write succeeded.
        qm::SWCloudSync details;
        details.addedBlockerProfiles = profiles;
        details.addedCustomRules = rules;
        EXPECT_STORED(m_wrapper.processSyncDetails(details));
    }

    std::size_t postsOfTheWrapper() const
    {
        // Tests take this count before and after a call and compare the difference.
        return synctest::namesFrom(m_recorder, &m_wrapper).size();
    }

    // Declared first, so the clock already returns kNow while the installation and the wrapper
    // below are constructed.
    platform::ScopedClockOverride m_clockOverride{[] { return kNow; }};
    synctest::Installation m_installation{m_backend};
    // The wrapper writes into the installation's own stores, so tests can read the results back
    // through m_installation.
    qm::DataWrapper m_wrapper{m_installation.appState(), m_installation.database(),
                              m_installation.searchDatabase(), m_installation.journal()};
    // Only kSyncPending is recorded, so other notifications do not affect the counts.
    qmtest::NotificationRecorder m_recorder{{kSyncPending}};
};

TEST_F(DataWrapperTest, EmptyDetailsWriteTwoEmptyProfileTransactionsAndOneSearchTransaction)
{
    m_installation.setSyncSwitch(true);
    // The integrity check the search store leaves until after the launch runs
    // before the traced writes.
    EXPECT_STORED(m_installation.searchDatabase().checkIntegrity());
    // The traces start after the integrity check, so they hold only the statements of
    // processSyncDetails.
    const synctest::StatementTrace profiles(m_installation.database());
    const synctest::StatementTrace search(m_installation.searchDatabase());
    const synctest::StatementTrace journal(m_installation.journal());

    EXPECT_STORED(m_wrapper.processSyncDetails(qm::SWCloudSync()));

    // With nothing to apply, the profile store still runs two empty transactions and the search
    // store one, the journal runs none, and nothing is posted.
    Strings twice = kTransaction;
    twice.insert(twice.end(), kTransaction.begin(), kTransaction.end());
    EXPECT_EQ(profiles.statements(), twice);
    EXPECT_EQ(search.statements(), kTransaction);
    EXPECT_TRUE(journal.statements().empty());
    EXPECT_EQ(m_recorder.count(kSyncPending), 0U);
}

TEST_F(DataWrapperTest, AddedRulesGoInReverseAndTheirSearchRowsInListOrderWithTheCloudsDates)
{
    m_installation.setSyncSwitch(true);
    const synctest::StatementTrace profiles(m_installation.database());
    // The three rules, dated 101 to 103, all belong to the one stored profile p1.
    store({datedProfile("p1", 100)},
          {datedRule("A", "p1", 101), datedRule("B", "p1", 102), datedRule("C", "p1", 103)});

    // The profile store inserts the rules in reverse list order, C then B then A, while the search
    // rows keep list order.
    EXPECT_EQ(insertedRuleIDs(profiles, {"A", "B", "C"}), (Strings{"C", "B", "A"}));
    EXPECT_EQ(ruleIDsOf(m_installation.searchDatabase().getCustomRulesSearch("p1")),
              (Strings{"A", "B", "C"}));
    const auto profile = m_installation.database().getBlockerProfile("p1").value();
    ASSERT_TRUE(profile);
    // The profile's dates stay at the cloud's 100 rather than kNow, and rule B keeps 102.
    EXPECT_EQ(profile->addDate(), 100);
    EXPECT_EQ(profile->modDate(), 100);
    EXPECT_EQ(m_installation.database().getCustomRule("B").value()->modDate(), 102);
    // Incoming changes are not sent back.
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_EQ(m_recorder.count(kSyncPending), 0U);
}

TEST_F(DataWrapperTest, UpdatesKeepTheCloudsDatesAndDeletionsTakeOnlyWhatIsListed)
{
    // Every item starts dated 100, so the 200 written by the updates shows the cloud's date was
    // kept.
    store({datedProfile("p1", 100), datedProfile("p2", 100)},
          {datedRule("r1", "p1", 100), datedRule("r2", "p1", 100), datedRule("r3", "p2", 100)});
    auto renamed = datedProfile("p2", 100);
    renamed->setName("Renamed");
    renamed->setModDate(200);
    auto edited = datedRule("r3", "p2", 100);
    edited->setFilter("tracker\\.example");
    edited->setModDate(200);

    qm::SWCloudSync details;
    details.updatedBlockerProfiles = {renamed};
    details.updatedCustomRules = {edited};
    // The unknown profile ID is deleted without error, next to the real p1.
    details.deletedBlockerProfileIDs = {"p1", "unknown"};
    details.deletedCustomRuleIDs = {"r1"};
    EXPECT_STORED(m_wrapper.processSyncDetails(details));

    auto& database = m_installation.database();
    EXPECT_FALSE(database.getBlockerProfile("p1").value());
    EXPECT_EQ(database.getBlockerProfile("p2").value()->name(), "Renamed");
    EXPECT_EQ(database.getBlockerProfile("p2").value()->modDate(), 200);
    EXPECT_EQ(database.getCustomRule("r3").value()->filter(), "tracker\\.example");
    EXPECT_EQ(database.getCustomRule("r3").value()->modDate(), 200);
    // The deleted profile's rules go only through their own identifiers.
    EXPECT_EQ(ruleIDsOf(database.getCustomRules("p1").value()), Strings{"r2"});
    EXPECT_EQ(ruleIDsOf(m_installation.searchDatabase().getCustomRulesSearch("p1")), Strings{"r2"});
    // The search for "tracker" finds one row after r3's filter changed to "tracker\\.example", so
    // the update also rewrote r3's search row.
    EXPECT_EQ(m_installation.searchDatabase().searchCustomRulesSearch("tracker").size(), 1U);
}

TEST_F(DataWrapperTest, MergedItemsAreStampedNowUnlessTheirDatesAreKept)
{
    // Both iterations use one fixture; the deletion at the end of each iteration removes p1 and r1
    // so the next one stores them again from scratch.
    for (const bool keepDates : {false, true}) {
        SCOPED_TRACE(keepDates ? "dates kept" : "stamped now");
        store({datedProfile("p1", 100)}, {datedRule("r1", "p1", 100)});
        auto profile = datedProfile("p1", 150);
        profile->setName("Merged");
        auto rule = datedRule("r1", "p1", 150);
        // Posts are counted before the merge, because the first iteration's posts stay in the
        // recorder.
        const auto posts = postsOfTheWrapper();

        EXPECT_STORED(m_wrapper.processSyncMergeDetails({profile}, {rule}, keepDates));

        // Kept dates come from the input (150); otherwise the overridden clock stamps kNow.
        const double expected = keepDates ? 150 : kNow;
        auto& database = m_installation.database();
        EXPECT_EQ(database.getBlockerProfile("p1").value()->name(), "Merged");
        EXPECT_EQ(database.getBlockerProfile("p1").value()->modDate(), expected);
        EXPECT_EQ(database.getCustomRule("r1").value()->modDate(), expected);
        const auto profileRecord = m_installation.journal().getBlockerProfileRecord("p1").value();
        const auto ruleRecord = m_installation.journal().getCustomRuleRecord("r1").value();
        ASSERT_TRUE(profileRecord && ruleRecord);
        EXPECT_EQ(profileRecord->operation, SyncRecordOperation::save);
        EXPECT_EQ(profileRecord->blockerProfile->modDate(), expected);
        EXPECT_EQ(ruleRecord->customRule->modDate(), expected);
        // The journal row's own modDate is always the clock's kNow, whichever date the item
        // carries.
        EXPECT_EQ(ruleRecord->modDate, kNow);
        // Journalled with sync off too, and announced once per list.
        EXPECT_EQ(postsOfTheWrapper(), posts + 2);

        // The deletion goes through the cloud path so the next iteration can store p1 and r1
        // afresh.
        EXPECT_STORED(m_wrapper.processSyncDetails([] {
            qm::SWCloudSync details;
            details.deletedBlockerProfileIDs = {"p1"};
            details.deletedCustomRuleIDs = {"r1"};
            return details;
        }()));
    }
}

TEST_F(DataWrapperTest, JournallingAgainRewritesTheOneRowOfTheItem)
{
    m_installation.setSyncSwitch(true);
    const auto profile = makeProfile("p1");
    EXPECT_STORED(
        m_wrapper.addBlockerProfileRecordsDetails({profile}, SyncRecordOperation::save, false));
    // The journalled row is marked processing = 1, and the change is written back through the
    // journal's queue.
    auto record = m_installation.journal().getBlockerProfileRecord("p1").value();
    record->processing = 1;
    m_installation.journal().queue().sync([&] {
        EXPECT_STORED(m_installation.journal().updateBlockerProfileRecords({record}, false));
    });

    // This later clock shadows the fixture's override until the test ends, so the rewrite gets
    // kNow + 60.
    const platform::ScopedClockOverride later([] { return kNow + 60; });
    EXPECT_STORED(
        m_wrapper.addBlockerProfileRecordsDetails({profile}, SyncRecordOperation::delete_, false));

    // Still one row: the operation is replaced by delete_, addDate keeps the first write's kNow,
    // modDate takes the new time, and processing returns to 0.
    EXPECT_EQ(m_installation.journal().getBlockerProfileRecordsCount(), 1);
    record = m_installation.journal().getBlockerProfileRecord("p1").value();
    EXPECT_EQ(record->operation, SyncRecordOperation::delete_);
    EXPECT_EQ(record->addDate, kNow);
    EXPECT_EQ(record->modDate, kNow + 60);
    EXPECT_EQ(record->processing, 0);
}

TEST_F(DataWrapperTest, JournallingNeedsSyncOnOrForceAndAlwaysAnnouncesWhatItDid)
{
    struct Case {
        const char* name;
        bool syncOn;
        bool force;
        std::int64_t records;
    };
    const Case cases[] = {
        {"off", false, false, 0},
        {"on", true, false, 2},
        {"forced while off", false, true, 2},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case gets a fresh installation on the shared backend, so its journal count starts
        // at zero.
        synctest::Installation installation(m_backend);
        installation.setSyncSwitch(testCase.syncOn);
        qm::DataWrapper wrapper(installation.appState(), installation.database(),
                                installation.searchDatabase(), installation.journal());
        qmtest::NotificationRecorder recorder({kSyncPending});

        EXPECT_STORED(wrapper.addBlockerProfileRecordsDetails(
            {makeProfile("p1")}, SyncRecordOperation::save, testCase.force));
        EXPECT_STORED(wrapper.addCustomRuleRecordsDetails(
            {makeRule("r1", "p1")}, SyncRecordOperation::delete_, testCase.force));

        // Each call journals one record when it journals at all, giving 2 for the on and forced
        // cases and 0 when sync is off and nothing is forced.
        EXPECT_EQ(installation.journalCount(), testCase.records);
        const auto posted = recorder.posted();
        // One post per journalling call, and none when nothing was journalled.
        ASSERT_EQ(posted.size(), testCase.records == 0 ? 0U : 2U);
        for (const auto& post : posted) {
            EXPECT_EQ(post.object, &wrapper);
            // Each post names this wrapper as its object and carries no userInfo.
            EXPECT_TRUE(post.userInfo.empty());
        }
    }
}

TEST_F(DataWrapperTest, AnEmptyForcedListIsAnEmptyJournalTransactionAndOneRequest)
{
    const synctest::StatementTrace journal(m_installation.journal());
    // Forcing with an empty list still runs an empty journal transaction and posts one
    // notification.
    EXPECT_STORED(m_wrapper.addCustomRuleRecordsDetails({}, SyncRecordOperation::save, true));
    EXPECT_EQ(journal.statements(), kTransaction);
    EXPECT_EQ(postsOfTheWrapper(), 1U);
}

} // namespace

namespace {

// The search rows of changes from the cloud are committed after the profile
// store's: a process killed in between leaves the store marked, and the next
// start refills it.
TEST_F(DataWrapperTest, SearchRowsThatFollowTheProfileStoresCommitAreMarkedUntilCommitted)
{
    // Stored first, so that r1 already exists for the merge case to change.
    store({makeProfile("p1")}, {makeRule("r1", "p1")});
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<bool(qm::SWDataDatabase&)> committed;
    } cases[] = {
        {"changes fetched",
         [&] {
             qm::SWCloudSync details;
             details.addedCustomRules = {makeRule("r2", "p1")};
             EXPECT_STORED(m_wrapper.processSyncDetails(details));
         },
         [](qm::SWDataDatabase& data) { return data.getCustomRule("r2").value() != nullptr; }},
        {"conflicts merged",
         [&] {
             auto rule = makeRule("r1", "p1");
             rule->setRuleName("merged");
             EXPECT_STORED(m_wrapper.processSyncMergeDetails({}, {rule}, false));
         },
         [](qm::SWDataDatabase& data) {
             const auto rule = data.getCustomRule("r1").value();
             return rule && rule->ruleName() == "merged";
         }},
    };
    // Pointing QUILLMERE_HOME at the installation's home makes the default-constructed stores
    // below open the same files.
    const qmtest::ScopedEnvironment home("QUILLMERE_HOME", m_installation.home().string());
    qm::SWDataDatabase observer; // a connection of its own sees the commit
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hold stops the search store's write, so the change runs on its own thread, which
        // would otherwise block the test.
        qmtest::SearchStoreHold hold(m_installation.searchDatabase());
        std::thread change(c.change);

        // Once the profile store's commit is visible while the search rows are still held back,
        // the search store reads as restored, which is the mark the next start refills from.
        ASSERT_TRUE(qmtest::pollUntil([&] { return c.committed(observer); }));
        EXPECT_TRUE(qm::SWSearchDatabase().restored());

        hold.release();
        change.join();
        // After the held write goes through and the thread finishes, the mark is gone.
        EXPECT_FALSE(qm::SWSearchDatabase().restored());
    }
}

} // namespace
