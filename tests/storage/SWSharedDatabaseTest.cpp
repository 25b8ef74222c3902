/*
 * Tests of SWSharedDatabase, the store of the shared_data file in the group container that the
 * application and its toolbar extension both open. Each test runs under its own scoped home and
 * drives the store through its public calls: the status row (getSharedData, changeSharedData,
 * addSharedDataDetails) and the pending custom rules (addSharedCustomRulesDetails,
 * getSharedCustomRules, takeOverSharedCustomRules, removeSharedCustomRulesDetails). Files are
 * seeded with raw SQL through qmtest::runSql and inspected with queryInteger, so the tests check
 * the stored columns as well as what the store reads back. Other writers are stood in for by a
 * second instance, a raw sqlite3 connection or a forked process.
 */
#include "storage/SWSharedDatabase.h"

#include "StorageTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <chrono>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::SWSharedCustomRule;
using qm::SWSharedData;
using qm::SWSharedDatabase;
using testing::ElementsAre;
using testing::IsEmpty;

// Path of the shared file under the group container, built on each call rather than kept.
fs::path sharedFile()
{
    return *platform::groupContainer(platform::Bundle::kGroupIdentifier) / ".Shared" /
           "shared_data";
}

// The shared file as our own SQL makes it; the store keeps a valid database.
void writeSharedFile(const std::string& sql)
{
    // A test may write the file before any store has made its folder.
    fs::create_directories(sharedFile().parent_path());
    // runSql gives std::nullopt on success; a failed ASSERT here only leaves this helper, so
    // callers go on.
    ASSERT_EQ(qmtest::runSql(sharedFile(), sql), std::nullopt);
}

// A rule with only its identifier set; every other field keeps its default, which is how the tests
// see which columns the store fills on its own.
SWSharedCustomRule pending(std::string ruleID)
{
    SWSharedCustomRule rule;
    rule.setRuleID(std::move(ruleID));
    return rule;
}

// Keeps the order of the vector, so order checks hold against the store's reading order.
std::vector<std::string> ruleIDs(const std::vector<SWSharedCustomRule>& rules)
{
    std::vector<std::string> ids;
    for (const auto& rule : rules) {
        ids.push_back(rule.ruleID());
    }
    return ids;
}

class SWSharedDatabaseTest : public testing::Test {
protected:
    // Lives as long as each test, so every store and path in a test share one home.
    qmtest::ScopedHome m_home;
};

TEST_F(SWSharedDatabaseTest, NewInstallationGetsTheTemplateAndIsRestored)
{
    platform::LogCapture log;
    SWSharedDatabase store;
    EXPECT_TRUE(log.contains("Adding shared_data database ..."));
    // restored() is true because the template was copied in, not because of damage.
    EXPECT_TRUE(store.restored());
    EXPECT_EQ(store.queue().label(), "com.kestrelmoor.osx.Quillmere.SharedDatabaseQueue");

    // Each value below is the template's, read straight after the copy.
    const auto data = store.getSharedData();
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->activeProfileID(), "defaultProfile");
    EXPECT_EQ(data->timestamps(), "0,0");
    EXPECT_EQ(data->profiles(), "Default Profile");
    EXPECT_EQ(data->profileIDs(), "defaultProfile");
    EXPECT_EQ(data->status(), 1);
    EXPECT_EQ(data->domainStatus(), "-1,-1,-1");
    EXPECT_EQ(data->reload(), 0);
    EXPECT_THAT(store.getSharedCustomRules().value(), IsEmpty());

    // The next start finds the file in place.
    store.setRestored(false);
    // A separate instance decides its flag at construction; false shows it found the existing
    // file.
    const SWSharedDatabase again;
    EXPECT_FALSE(again.restored());
}

TEST_F(SWSharedDatabaseTest, ReconnectingKeepsTheFlagUnlessTheFileIsReplaced)
{
    SWSharedDatabase store;
    // Both flag values must survive a reconnect to the same file.
    for (const bool flag : {false, true}) {
        store.setRestored(flag);
        store.reconnectDatabase();
        EXPECT_EQ(store.restored(), flag);
    }
    store.setRestored(false);
    // Closing first means no open connection holds the file being removed.
    store.closeDatabase();
    fs::remove(sharedFile());
    // With the file gone, the reconnect copies the template again and so sets the flag.
    store.reconnectDatabase();
    EXPECT_TRUE(store.restored());
    EXPECT_TRUE(store.getSharedData().has_value());
}

TEST_F(SWSharedDatabaseTest, AChangeWritesTheRecordButNotItsDate)
{
    SWSharedDatabase store;
    SWSharedData data;
    data.setActiveProfileID("1a2b3c4d5e");
    data.setTimestamps("10,20");
    data.setProfiles("A,B");
    data.setProfileIDs("1a2b3c4d5e,defaultProfile");
    data.setProfileUpdates("30,40");
    data.setStatus(0);
    data.setAddDate(99);
    data.setAppVersion("2.0");
    data.setExtVersion("2.1");
    data.setDomainStatus("1,0,-1");
    data.setReload(1);
    // The edit gets the current row and replaces all of it, addDate included.
    const auto changed =
        store.changeSharedData([&data](SWSharedData& row) { row = data.fullCopy(); });
    EXPECT_STORED(changed.result);

    // A new instance reads from the file, so this checks what was written, not a cached row.
    const auto read = SWSharedDatabase().getSharedData();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->activeProfileID(), "1a2b3c4d5e");
    EXPECT_EQ(read->timestamps(), "10,20");
    EXPECT_EQ(read->profiles(), "A,B");
    EXPECT_EQ(read->profileIDs(), "1a2b3c4d5e,defaultProfile");
    EXPECT_EQ(read->profileUpdates(), "30,40");
    EXPECT_EQ(read->status(), 0);
    EXPECT_EQ(read->addDate(), 0); // the template's
    EXPECT_EQ(read->appVersion(), "2.0");
    EXPECT_EQ(read->extVersion(), "2.1");
    EXPECT_EQ(read->domainStatus(), "1,0,-1");
    EXPECT_EQ(read->reload(), 1);
    ASSERT_TRUE(changed.sharedData.has_value());
    // The returned record equals the stored one, so it carries the template's addDate of 0, not
    // the 99 the edit set.
    EXPECT_EQ(changed.sharedData->description(), read->description());
}

// The pending-rules table in nineteen columns, appended to each seeded status table so only the
// status layout varies.
constexpr const char* kSharedCustomRulesTable =
    "CREATE TABLE SharedCustomRules(ruleID TEXT, blocker INTEGER, action INTEGER, selector TEXT, "
    "filter TEXT, resources TEXT, loads TEXT, domainType INTEGER, addDate REAL, "
    "blockerProfileID TEXT, ruleName TEXT, filterSensitive INTEGER, modDate REAL, "
    "regularExpression INTEGER, ruleType INTEGER, active INTEGER, filterDomain TEXT, "
    "filterInfo INTEGER, domains TEXT);";

// A status table of the older nine-column layout, which no version migrates,
// with its row.
constexpr const char* kOlderSharedData =
    "CREATE TABLE SharedData(activeProfileID TEXT, timestamps TEXT, profiles TEXT, "
    "profileIDs TEXT, profileUpdates TEXT, status INTEGER, addDate REAL, appVersion TEXT, "
    "extVersion TEXT);"
    "INSERT INTO SharedData VALUES ('p9', '1,2', 'P', 'p9', '3', 0, 5, '1.0', '1.0');";

// The status row is read by the columns present; missing domainStatus and reload take -1,-1,-1 and
// 0.
TEST_F(SWSharedDatabaseTest, StatusRowReadsByTheColumnsThereAre)
{
    struct Case {
        const char* layout;
        std::string sql;
        std::string activeProfileID;
        std::string domainStatus;
        std::int64_t reload;
    };
    // The third layout has neither known shape: its 'other' is not read back, the defaults are,
    // and restored() still stays false.
    const std::vector<Case> cases = {
        {"older nine columns", kOlderSharedData, "p9", "-1,-1,-1", 0},
        {"eleven columns",
         "CREATE TABLE SharedData(activeProfileID TEXT, timestamps TEXT, profiles TEXT, "
         "profileIDs TEXT, profileUpdates TEXT, status INTEGER, addDate REAL, appVersion TEXT, "
         "extVersion TEXT, domainStatus TEXT, reload INTEGER);"
         "INSERT INTO SharedData VALUES ('p11', '1,2', 'P', 'p11', '3', 0, 5, '1.0', '1.0', "
         "'1,1,1', 1);",
         "p11", "1,1,1", 1},
        {"another layout",
         "CREATE TABLE SharedData(activeProfileID TEXT, addDate REAL);"
         "INSERT INTO SharedData VALUES ('other', 0);",
         "defaultProfile", "-1,-1,-1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // Without the removal, the CREATE TABLE of the next case would meet the table of the last
        // one.
        fs::remove(sharedFile());
        writeSharedFile(c.sql + kSharedCustomRulesTable);
        SWSharedDatabase store;
        EXPECT_FALSE(store.restored());
        const auto data = store.getSharedData();
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->activeProfileID(), c.activeProfileID);
        EXPECT_EQ(data->domainStatus(), c.domainStatus);
        EXPECT_EQ(data->reload(), c.reload);
    }
}

// A change writes only the columns it changed: the writes of both programs
// are stored in a table of the older layout, which lacks the last two columns.
TEST_F(SWSharedDatabaseTest, AChangeOfTheOlderLayoutWritesOnlyTheColumnsItChanged)
{
    // Each edit touches some columns; the file lacks domainStatus and reload, so writing the whole
    // row would fail or clobber the other program's writes.
    const struct {
        const char* name;
        qm::SharedDataEdit edit;
    } cases[] = {
        {"blocking switched on", [](SWSharedData& row) { row.setStatus(1); }},
        {"profile activated", [](SWSharedData& row) { row.setActiveProfileID("p10"); }},
        {"profile lists",
         [](SWSharedData& row) {
             row.setProfiles("P,Q");
             row.setProfileIDs("p9,p10");
             row.setProfileUpdates("3,4");
             row.setTimestamps("1,5");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(sharedFile());
        writeSharedFile(std::string(kOlderSharedData) + kSharedCustomRulesTable);
        SWSharedDatabase store;
        const auto before = store.getSharedData().value();

        EXPECT_STORED(store.changeSharedData(c.edit).result);

        // The expectation is the row read before with the same edit applied, so any column the
        // store wrote besides the edited ones shows up as a difference.
        auto expected = before.fullCopy();
        c.edit(expected);
        EXPECT_EQ(SWSharedDatabase().getSharedData().value().description(), expected.description());
    }
}

// With no status row, reads give nothing and changes fail quietly, yet an insert still works.
TEST_F(SWSharedDatabaseTest, EmptyStatusTableGivesNothingAndChangesNothing)
{
    SWSharedDatabase store;
    // Runs on its own connection after the store has opened, so the store meets the empty table on
    // its next read.
    ASSERT_EQ(qmtest::runSql(sharedFile(), "DELETE FROM SharedData"), std::nullopt);
    platform::LogCapture log;
    EXPECT_FALSE(store.getSharedData().has_value());
    const auto changed = store.changeSharedData([](SWSharedData& row) { row.setStatus(0); });
    // The edit is never run on a missing row; the change reports readFailed instead.
    EXPECT_EQ(changed.result.error(), qm::StoreResult::readFailed().error());
    EXPECT_FALSE(changed.sharedData.has_value());
    EXPECT_FALSE(store.getSharedData().has_value());
    EXPECT_THAT(log.messages(), IsEmpty());

    // The clock is fixed at 1700000000.75 so the stamped addDate can be checked.
    const platform::ScopedClockOverride clock([] { return 1700000000.75; });
    SWSharedData data;
    data.setActiveProfileID("added");
    data.setAddDate(5);
    EXPECT_STORED(store.addSharedDataDetails(data));
    const auto added = store.getSharedData();
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->activeProfileID(), "added");
    // The store stamps addDate from the clock, dropping the 5 set above and the fraction:
    // 1700000000.75 gives 1700000000.
    EXPECT_EQ(added->addDate(), 1700000000);
}

TEST_F(SWSharedDatabaseTest, PendingRulesAreStampedAndReadNewestFirst)
{
    SWSharedDatabase store;
    auto full = pending("first");
    full.setBlocker(qm::BlockerType::ads);
    full.setAction(qm::BlockerAction::blockWebsites);
    full.setFilter("x");
    full.setResources("image");
    full.setLoads("third-party");
    full.setDomainType(qm::BlockerDomainType::exceptWebsites);
    full.setAddDate(1);
    full.setModDate(2);
    full.setBlockerProfileID("defaultProfile");
    full.setRuleName("Blocked websites");
    full.setFilterSensitive(1);
    full.setRegularExpression(1);
    full.setRuleType(qm::CustomRuleType::imported);
    full.setActive(0);
    full.setFilterDomain("https://a.example/");
    full.setDomains("a.example");
    full.setFilterInfo(qm::FilterInfo::endsWith);
    const std::vector<SWSharedCustomRule> firstCall = {full, pending("second")};
    const std::vector<SWSharedCustomRule> secondCall = {pending("third")};

    // Each clock read adds one, so reads give 1001, 1002 and so on.
    double now = 1000;
    // The override lasts to the end of the test.
    const platform::ScopedClockOverride clock([&] { return now += 1; });
    ASSERT_TRUE(store.addSharedCustomRulesDetails(firstCall));
    ASSERT_TRUE(store.addSharedCustomRulesDetails(secondCall));

    // The columns follow the custom-rule table: filterInfo before domains.
    EXPECT_EQ(qmtest::queryInteger(sharedFile(), "SELECT COUNT(*) FROM SharedCustomRules WHERE "
                                                 "filterInfo=3 AND domains='a.example'"),
              1);
    // No rule set a selector; it is stored as NULL in all three rows and read back as an empty
    // string.
    EXPECT_EQ(qmtest::queryInteger(sharedFile(),
                                   "SELECT COUNT(*) FROM SharedCustomRules WHERE selector IS NULL"),
              3);

    const auto rules = store.getSharedCustomRules().value();
    // Reverse of insertion: the rule of the second call comes first.
    EXPECT_THAT(ruleIDs(rules), ElementsAre("third", "second", "first"));
    const auto& read = rules[2];
    EXPECT_EQ(read.blocker(), qm::BlockerType::ads);
    EXPECT_EQ(read.action(), qm::BlockerAction::blockWebsites);
    EXPECT_EQ(read.selector(), "");
    EXPECT_EQ(read.filter(), "x");
    EXPECT_EQ(read.resources(), "image");
    EXPECT_EQ(read.loads(), "third-party");
    EXPECT_EQ(read.domainType(), qm::BlockerDomainType::exceptWebsites);
    // The supplied stamps 1 and 2 are replaced by the first two clock reads, 1001 and 1002.
    EXPECT_EQ(read.addDate(), 1001);
    EXPECT_EQ(read.modDate(), 1002);
    EXPECT_EQ(read.blockerProfileID(), "defaultProfile");
    EXPECT_EQ(read.ruleName(), "Blocked websites");
    EXPECT_EQ(read.filterSensitive(), 1);
    EXPECT_EQ(read.regularExpression(), 1);
    EXPECT_EQ(read.ruleType(), qm::CustomRuleType::imported);
    EXPECT_EQ(read.active(), 0);
    EXPECT_EQ(read.filterDomain(), "https://a.example/");
    EXPECT_EQ(read.domains(), "a.example");
    EXPECT_EQ(read.filterInfo(), qm::FilterInfo::endsWith);

    // Capture starts here, so only removal and the empty add are checked for silence.
    platform::LogCapture log;
    // A second removal on an empty table and an add of an empty list both succeed.
    EXPECT_STORED(store.removeSharedCustomRulesDetails());
    EXPECT_THAT(store.getSharedCustomRules().value(), IsEmpty());
    EXPECT_STORED(store.removeSharedCustomRulesDetails());
    EXPECT_TRUE(store.addSharedCustomRulesDetails({}));
    EXPECT_THAT(log.messages(), IsEmpty());
}

// The identifiers of the rules the store hands over, saved with success.
std::vector<std::string> takenOver(SWSharedDatabase& store)
{
    std::vector<std::string> taken;
    // The saver records the handed-over IDs and reports success, so the store deletes them.
    EXPECT_STORED(store.takeOverSharedCustomRules([&](std::vector<qm::SWSharedCustomRule> rules) {
        taken = ruleIDs(rules);
        return qm::StoreResult();
    }));
    return taken;
}

TEST_F(SWSharedDatabaseTest, TakingOverDeletesExactlyTheRulesHandedOver)
{
    SWSharedDatabase store;
    double now = 1000;
    const platform::ScopedClockOverride clock([&] { return now += 1; });
    ASSERT_TRUE(store.addSharedCustomRulesDetails({pending("a"), pending("b")}));

    // Newest first, as getSharedCustomRules reads them.
    EXPECT_THAT(takenOver(store), ElementsAre("b", "a"));
    EXPECT_THAT(store.getSharedCustomRules().value(), IsEmpty());

    // The toolbar adds a rule after the take-over: it waits for the next turn.
    SWSharedDatabase toolbar;
    // A second instance on the same file stands in for the extension.
    ASSERT_TRUE(toolbar.addSharedCustomRulesDetails({pending("c")}));
    // Only c is handed over: a and b were deleted by the first take-over and do not return.
    EXPECT_THAT(takenOver(store), ElementsAre("c"));

    // Nothing pending: nothing to adopt.
    EXPECT_THAT(takenOver(store), IsEmpty());
}

// The save of the rules handed over fails: they stay pending, and the next
// turn hands them over again.
TEST_F(SWSharedDatabaseTest, RulesWhoseSaveFailsStayPending)
{
    SWSharedDatabase store;
    ASSERT_TRUE(store.addSharedCustomRulesDetails({pending("a")}));
    // A save failure carrying SQLite's disk-full code.
    const qm::StoreResult full(qm::StoreError::full, SQLITE_FULL);

    const auto taken =
        store.takeOverSharedCustomRules([&](std::vector<qm::SWSharedCustomRule>) { return full; });

    // The saver's error is passed back as the result of the take-over.
    EXPECT_EQ(taken.error(), qm::make_error_code(qm::StoreError::full));
    // The failed save deleted nothing.
    EXPECT_THAT(ruleIDs(store.getSharedCustomRules().value()), ElementsAre("a"));
    EXPECT_THAT(takenOver(store), ElementsAre("a"));
    EXPECT_THAT(store.getSharedCustomRules().value(), IsEmpty());
}

// Another program holds the write lock past the busy time-out: the rules are
// neither handed over nor deleted, and the next turn takes them once.
TEST_F(SWSharedDatabaseTest, TakingOverABusyStoreHandsNothingOverAndKeepsTheRules)
{
    SWSharedDatabase store;
    ASSERT_TRUE(store.addSharedCustomRulesDetails({pending("a")}));
    // A raw connection, outside the store, to hold the lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(sharedFile().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, so the store's writes wait out their busy
    // time-out.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    platform::LogCapture log;

    // Stays false if the saver is never called.
    bool saved = false;
    const auto taken = store.takeOverSharedCustomRules([&](std::vector<qm::SWSharedCustomRule>) {
        saved = true;
        return qm::StoreResult();
    });
    // The take-over fails before reading, so the saver is not called.
    EXPECT_EQ(taken.error(), qm::make_error_code(qm::StoreError::busy));
    EXPECT_FALSE(saved);
    // Adding is blocked by the same lock and reports false.
    EXPECT_FALSE(store.addSharedCustomRulesDetails({pending("b")}));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // One log line for each of the two blocked calls.
    EXPECT_EQ(log.count("Database shared_data error: database is locked"), 2u);
    // Once the lock is gone, a comes over once and is then deleted.
    EXPECT_THAT(takenOver(store), ElementsAre("a"));
    EXPECT_THAT(takenOver(store), IsEmpty());
}

TEST_F(SWSharedDatabaseTest, TwoProgramsAddingAndTakingOverLoseNoRule)
{
    // Enough rules that the two processes' turns overlap many times.
    constexpr int kRules = 200;
    {
        const SWSharedDatabase template_; // the file exists before either side opens it
    }
    // A forked process, so the two sides hold separate connections as separate programs do.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The toolbar extension: one rule per call, as it makes them, each
        // tried again while the store stays busy past its time-out.
        SWSharedDatabase toolbar;
        for (int index = 0; index < kRules; ++index) {
            // Retries until stored, so no rule is dropped by a busy turn.
            while (!toolbar.addSharedCustomRulesDetails({pending("t" + std::to_string(index))})) {
            }
        }
        // _exit skips atexit handlers and static destructors, so the child's copy of the test
        // runner does not tear down or report.
        _exit(0);
    }

    SWSharedDatabase application;
    // A multiset counts repeats, so a rule handed over twice is caught as well as one lost.
    std::multiset<std::string> adopted;
    // The result is discarded because a turn that meets the lock is expected.
    const auto takeOver = [&] {
        // A turn that meets the other program's lock takes nothing; the next one does.
        static_cast<void>(
            application.takeOverSharedCustomRules([&](std::vector<qm::SWSharedCustomRule> rules) {
                for (const auto& rule : rules) {
                    adopted.insert(rule.ruleID());
                }
                return qm::StoreResult();
            }));
    };
    int status = 0;
    // WNOHANG polls the child without blocking, so take-overs go on while it adds.
    while (waitpid(child, &status, WNOHANG) == 0) {
        takeOver();
        // As the application does, take over now and then rather than hold the
        // write lock back to back, which could starve the other program past
        // its busy time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child that died or failed its adds would make the counts below meaningless.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A last turn after the child is done picks up rules added after the previous one.
    takeOver();

    // The total and each count of one together show every rule arrived exactly once.
    EXPECT_EQ(adopted.size(), static_cast<std::size_t>(kRules));
    for (int index = 0; index < kRules; ++index) {
        EXPECT_EQ(adopted.count("t" + std::to_string(index)), 1u) << index;
    }
    EXPECT_THAT(application.getSharedCustomRules().value(), IsEmpty());
}

// A valid database that lacks either table is kept aside and replaced by
// the template, as a damaged file is.
TEST_F(SWSharedDatabaseTest, DatabaseWithoutItsTablesIsRebuiltAndReported)
{
    // A well-formed eleven-column status table, so the case without SharedCustomRules fails only
    // for the missing table.
    const std::string statusTable =
        "CREATE TABLE SharedData(activeProfileID TEXT, timestamps TEXT, profiles TEXT, "
        "profileIDs TEXT, profileUpdates TEXT, status INTEGER, addDate REAL, appVersion TEXT, "
        "extVersion TEXT, domainStatus TEXT, reload INTEGER);"
        "INSERT INTO SharedData VALUES ('kept', '1,2', 'P', 'kept', '3', 0, 5, '1.0', '1.0', "
        "'1,1,1', 0);";
    const struct {
        const char* name;
        std::string sql;
    } cases[] = {
        {"neither table", "CREATE TABLE Other(x INTEGER);"},
        {"no SharedCustomRules", statusTable},
        {"no SharedData", kSharedCustomRulesTable},
    };
    // Each case starts from a removed file so no table from an earlier case survives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(sharedFile());
        writeSharedFile(c.sql);
        platform::LogCapture log;

        // Checking the tables at construction fails, so the file is set aside and the template
        // copied in.
        SWSharedDatabase store;

        // The failed check is logged.
        EXPECT_TRUE(log.contains("Checking shared_data tables and data failed"));
        // The replacement is reported through the restored flag, as for a new installation.
        EXPECT_TRUE(store.restored());
        const auto data = store.getSharedData();
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->activeProfileID(), "defaultProfile");
        EXPECT_STORED(store.addSharedCustomRulesDetails({pending("a")}));
        EXPECT_THAT(ruleIDs(store.getSharedCustomRules().value()), ElementsAre("a"));
        // The rejected file is kept beside the new one under a .damaged suffix.
        EXPECT_TRUE(fs::exists(sharedFile().string() + ".damaged"));
    }
}

} // namespace
