/*
 * Tests the cloud sync journal: tables of blocker profile and custom rule records, plus a
 * RecordFields table keyed by record identifier. Every write runs inside inTransaction and is
 * checked with EXPECT_STORED. ManualClock and SteppingClock fix the add and mod dates the store
 * stamps, so the dates can be checked exactly. The tests follow a record through an upload pass: a
 * local write, a read, marking with processing, and removal by date. They also check that failure
 * counts last, that read limits follow SQLite, how record fields are replaced and updated, and
 * that older file layouts still open or migrate.
 */
#include "storage/SWCloudDatabase.h"

#include "StorageTestSupport.h"
#include "platform/Log.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::BlockerProfile;
using qm::BlockerProfileRecord;
using qm::BlockerProfileRecordPtr;
using qm::CustomRule;
using qm::CustomRuleRecord;
using qm::CustomRuleRecordPtr;
using qm::OptString;
using qm::RecordField;
using qm::RecordFieldPtr;
using qm::SWCloudDatabase;
using qm::SyncRecordOperation;
using qmtest::databaseMessages;
using qmtest::inTransaction;
using Messages = std::vector<std::string>;

// The journal is the file named sync in the folder a SWFileHandler resolves for ".Data" under
// documents. Tests compare the store's path with it and query it directly with SQL.
fs::path syncFile()
{
    return qm::SWFileHandler(".Data", qm::Location::documents).path() / "sync";
}

// The record takes its recordID from the item's identifier. The name follows the identifier, so
// "p1" gives "Profile p1". The operation defaults to save.
BlockerProfileRecordPtr profileRecord(const std::string& profileID,
                                      SyncRecordOperation operation = SyncRecordOperation::save)
{
    BlockerProfile profile;
    profile.setBlockerProfileID(profileID);
    profile.setName("Profile " + profileID);
    return std::make_shared<BlockerProfileRecord>(profile, operation);
}

// Every rule built here belongs to profile "p1" and filters "ads". Its name follows the
// identifier, so "r1" gives "Rule r1".
CustomRuleRecordPtr ruleRecord(const std::string& ruleID,
                               SyncRecordOperation operation = SyncRecordOperation::save)
{
    CustomRule rule;
    rule.setRuleID(ruleID);
    rule.setBlockerProfileID("p1");
    rule.setRuleName("Rule " + ruleID);
    rule.setFilter("ads");
    return std::make_shared<CustomRuleRecord>(rule, operation);
}

RecordFieldPtr recordField(const std::string& recordID, std::optional<qm::Bytes> data)
{
    return std::make_shared<RecordField>(RecordField{recordID, std::move(data)});
}

// Keeps the order the store returned. A record without an identifier shows as "<absent>", so it
// appears in a failed comparison instead of being skipped.
std::vector<std::string> recordIDs(const auto& records)
{
    std::vector<std::string> identifiers;
    for (const auto& record : records) {
        identifiers.push_back(record->recordID.value_or("<absent>"));
    }
    return identifiers;
}

// The home lives as long as the test, so each store the test opens, and the sync file it queries,
// resolve inside it.
class SWCloudDatabaseTest : public testing::Test {
protected:
    qmtest::ScopedHome m_home;
};

// A record copies its item when it is made. New records start with zero dates, zero processing and
// no record field, and a default-made record's operation has raw value 0.
TEST_F(SWCloudDatabaseTest, RecordsCarryACopyOfTheirItem)
{
    BlockerProfile profile;
    profile.setBlockerProfileID("p1");
    const BlockerProfileRecord record(profile, SyncRecordOperation::delete_);
    // The profile is renamed only after the record was made, so the record's copy must still have
    // no name.
    profile.setName("Changed later");

    EXPECT_EQ(record.recordID, "p1");
    EXPECT_EQ(record.operation, SyncRecordOperation::delete_);
    EXPECT_EQ(record.blockerProfile->name(), std::nullopt);
    EXPECT_EQ(record.addDate, 0);
    EXPECT_EQ(record.modDate, 0);
    EXPECT_EQ(record.processing, 0);
    EXPECT_EQ(record.recordField, nullptr);
    EXPECT_EQ(rawValue(BlockerProfileRecord().operation), 0);

    CustomRule rule;
    rule.setRuleID("r1");
    rule.setRuleType(qm::CustomRuleType::imported);
    const CustomRuleRecord ruleRecord(rule, SyncRecordOperation::save);
    EXPECT_EQ(ruleRecord.recordID, "r1");
    // The record's copy reports created although the item was set to imported, so the rule type is
    // not carried over as set.
    EXPECT_EQ(ruleRecord.customRule->ruleType(), qm::CustomRuleType::created);
}

// On a first open, restored() is true and both record tables are empty. A limit of -1 reads every
// record, which here is none.
TEST_F(SWCloudDatabaseTest, OpensItsFileFromTheTemplate)
{
    SWCloudDatabase store;
    EXPECT_EQ(store.path(), syncFile());
    EXPECT_EQ(store.queue().label(), "com.kestrelmoor.osx.Quillmere.CloudDatabaseQueue");
    EXPECT_TRUE(store.restored());
    EXPECT_EQ(store.getBlockerProfileRecordsCount(), 0);
    EXPECT_EQ(store.getCustomRuleRecordsCount(), 0);
    EXPECT_TRUE(store.getCustomRuleRecords(-1).value().empty());
}

// Each case writes one text field, or leaves it absent, then stores the rule and reads it back.
// Absent text fields and domains stay absent, and an empty domains stays empty. An absent ruleName
// or blockerProfileID comes back as an empty string.
TEST_F(SWCloudDatabaseTest, CustomRuleRecordsKeepTheirNullReadings)
{
    const std::vector<qmtest::RuleTextCase> cases = {
        {"selector", &CustomRule::setSelector, &CustomRule::selector, {}, {}},
        {"filter", &CustomRule::setFilter, &CustomRule::filter, {}, {}},
        {"resources", &CustomRule::setResources, &CustomRule::resources, {}, {}},
        {"loads", &CustomRule::setLoads, &CustomRule::loads, {}, {}},
        {"filterDomain", &CustomRule::setFilterDomain, &CustomRule::filterDomain, {}, {}},
        {"domains absent", &CustomRule::setDomains, &CustomRule::domains, {}, {}},
        {"domains empty", &CustomRule::setDomains, &CustomRule::domains, "", ""},
        {"ruleName", &CustomRule::setRuleName, &CustomRule::ruleName, {}, ""},
        {"blockerProfileID",
         &CustomRule::setBlockerProfileID,
         &CustomRule::blockerProfileID,
         {},
         ""},
    };
    SWCloudDatabase store;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.name);
        // Each case uses its own identifier, r0, r1 and so on, so a row from an earlier case
        // cannot answer this case's read.
        const auto record = ruleRecord("r" + std::to_string(index));
        std::invoke(c.set, *record->customRule, c.written);
        inTransaction(store, [&] { EXPECT_STORED(store.addCustomRuleRecords({record})); });

        const auto read = store.getCustomRuleRecord(*record->recordID).value();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::invoke(c.get, *read->customRule), c.expected);
        // The item's own identifier has no column: the record's carries it.
        EXPECT_EQ(read->customRule->ruleID(), std::nullopt);
    }
}

// Every field gets a distinct value, so a field written to the wrong column shows up when read
// back. The raw SQL check also shows that the item's own dates go to rAddDate and rModDate, apart
// from the record's addDate and modDate.
TEST_F(SWCloudDatabaseTest, EveryFieldKeepsItsColumn)
{
    const auto profile = profileRecord("p1", SyncRecordOperation::delete_);
    profile->blockerProfile->setAtTracking(1);
    profile->blockerProfile->setWrStylesheets(2);
    profile->blockerProfile->setAddDate(3.5);
    profile->blockerProfile->setModDate(4.5);
    profile->blockerProfile->setSmBanner(5);
    profile->blockerProfile->setSmBannerHide(6);
    profile->processing = 1;
    const auto rule = ruleRecord("r1");
    CustomRule& item = *rule->customRule;
    item.setSelector(".ad");
    item.setResources("script");
    item.setLoads("third-party");
    item.setDomainType(qm::BlockerDomainType::allWebsites);
    item.setAddDate(7.5);
    item.setModDate(8.5);
    item.setFilterSensitive(1);
    item.setRegularExpression(1);
    item.setActive(0);
    item.setFilterDomain("example.com");
    item.setFilterInfo(qm::FilterInfo::anyURL);
    item.setDomains("*a.com");
    SWCloudDatabase store;

    inTransaction(store, [&] {
        EXPECT_STORED(store.addBlockerProfileRecords({profile}));
        EXPECT_STORED(store.addCustomRuleRecords({rule}));
    });

    const auto readProfile = store.getBlockerProfileRecord("p1").value();
    ASSERT_NE(readProfile, nullptr);
    EXPECT_EQ(readProfile->operation, SyncRecordOperation::delete_);
    EXPECT_EQ(readProfile->processing, 1);
    EXPECT_EQ(readProfile->addDate, profile->addDate);
    EXPECT_EQ(readProfile->modDate, profile->modDate);
    // The stored profile does not keep its own identifier, so it is cleared here before the
    // descriptions are compared.
    profile->blockerProfile->setBlockerProfileID(std::nullopt);
    EXPECT_EQ(readProfile->blockerProfile->description(), profile->blockerProfile->description());
    const auto readRule = store.getCustomRuleRecord("r1").value();
    ASSERT_NE(readRule, nullptr);
    EXPECT_TRUE(readRule->customRule->isEqual(item));
    EXPECT_EQ(readRule->customRule->addDate(), 7.5);
    EXPECT_EQ(readRule->customRule->modDate(), 8.5);
    // The query expects anyURL stored as 4, the domains text as written, and the item dates 7.5
    // and 8.5 in the r-prefixed columns.
    EXPECT_EQ(qmtest::queryInteger(syncFile(), "SELECT COUNT(*) FROM CustomRuleRecords WHERE "
                                               "filterInfo=4 AND domains='*a.com' AND "
                                               "rAddDate=7.5 AND rModDate=8.5"),
              1);
}

// An update with true rewrites the item's own dates and the operation, so the row reads back 10,
// 20 and delete_.
TEST_F(SWCloudDatabaseTest, UpdateWritesTheItemsDatesInTheirColumns)
{
    SWCloudDatabase store;
    const auto record = profileRecord("p1");
    inTransaction(store, [&] { EXPECT_STORED(store.addBlockerProfileRecords({record})); });
    record->blockerProfile->setAddDate(10);
    record->blockerProfile->setModDate(20);
    record->operation = SyncRecordOperation::delete_;

    inTransaction(store, [&] { EXPECT_STORED(store.updateBlockerProfileRecords({record}, true)); });

    const auto read = store.getBlockerProfileRecord("p1").value();
    EXPECT_EQ(read->blockerProfile->addDate(), 10);
    EXPECT_EQ(read->blockerProfile->modDate(), 20);
    EXPECT_EQ(read->operation, SyncRecordOperation::delete_);
}

// The life of one record, step by step, on a clock set before each step.
TEST_F(SWCloudDatabaseTest, RecordLifeCycle)
{
    // Trace: at 10 the add gives addDate and modDate 10. At 20 a local update moves modDate to 20
    // and keeps addDate 10. At 30, marking with false leaves both dates at 20. At 40, removal with
    // pass date 30 takes the marked row, since 20 is before 30.
    SWCloudDatabase store;
    const auto local = ruleRecord("r1");
    qmtest::ManualClock clock(0);
    CustomRuleRecordPtr picked;
    struct Step {
        const char* name;
        double now;
        std::function<void()> run;
        bool present;
        std::int64_t processing;
        double addDate;
        double modDate;
        OptString ruleName;
    };
    const std::vector<Step> steps = {
        {"journaled", 10,
         [&] { inTransaction(store, [&] { EXPECT_STORED(store.addCustomRuleRecords({local})); }); },
         true, 0, 10, 10, "Rule r1"},
        {"changed", 20,
         [&] {
             local->customRule->setRuleName("Renamed");
             inTransaction(store,
                           [&] { EXPECT_STORED(store.updateCustomRuleRecords({local}, true)); });
         },
         true, 0, 10, 20, "Renamed"},
        {"marked", 30,
         [&] {
             // Marking uses the copy the pass read, not the local record.
             picked = store.getCustomRuleRecords(10).value().front();
             picked->processing = 1;
             inTransaction(store,
                           [&] { EXPECT_STORED(store.updateCustomRuleRecords({picked}, false)); });
         },
         true, 1, 10, 20, "Renamed"},
        {"done", 40,
         [&] {
             inTransaction(store,
                           [&] { EXPECT_STORED(store.removeCustomRuleRecords({"r1"}, 30)); });
         },
         false, 0, 0, 0, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        clock.set(step.now);
        step.run();
        const auto read = store.getCustomRuleRecord("r1").value();
        ASSERT_EQ(read != nullptr, step.present);
        if (read) {
            EXPECT_EQ(read->processing, step.processing);
            EXPECT_EQ(read->addDate, step.addDate);
            EXPECT_EQ(read->modDate, step.modDate);
            EXPECT_EQ(read->customRule->ruleName(), step.ruleName);
        }
    }
}

// The pass reads its copy at 20. A local change at 25 renames the record and moves its modDate to
// 25, then the pass marks its older copy. Neither removal, both bounded by 20, may take the row.
// The row must keep the new name and end with processing 0.
TEST_F(SWCloudDatabaseTest, ChangeDuringTheUploadSurvives)
{
    SWCloudDatabase store;
    const auto local = profileRecord("p1");
    qmtest::ManualClock clock(10);
    inTransaction(store, [&] { EXPECT_STORED(store.addBlockerProfileRecords({local})); });

    // The pass starts at 20 and reads the record; a local change lands at 25,
    // before the pass marks what it read.
    const double passStart = 20;
    const auto picked = store.getBlockerProfileRecords(10).value().front();
    clock.set(25);
    local->blockerProfile->setName("Changed during upload");
    inTransaction(store, [&] { EXPECT_STORED(store.updateBlockerProfileRecords({local}, true)); });
    picked->processing = 1;
    inTransaction(store,
                  [&] { EXPECT_STORED(store.updateBlockerProfileRecords({picked}, false)); });
    inTransaction(store, [&] {
        EXPECT_STORED(store.removeBlockerProfileRecords({"p1"}, passStart));
        EXPECT_STORED(store.removeBlockerProfileRecordsBefore(passStart));
    });

    const auto read = store.getBlockerProfileRecord("p1").value();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->blockerProfile->name(), "Changed during upload");
    EXPECT_EQ(read->processing, 0);
    EXPECT_EQ(read->modDate, 25);
}

// Here the marking comes first and the local change after it. The change at 25 clears processing
// and moves modDate to 25, so the removal bounded by 20 spares the row.
TEST_F(SWCloudDatabaseTest, MarkedChangeDuringTheUploadIsClearedAndKept)
{
    SWCloudDatabase store;
    const auto local = ruleRecord("r1");
    qmtest::ManualClock clock(10);
    inTransaction(store, [&] { EXPECT_STORED(store.addCustomRuleRecords({local})); });
    const double passStart = 20;
    const auto picked = store.getCustomRuleRecords(10).value().front();
    picked->processing = 1;
    inTransaction(store, [&] { EXPECT_STORED(store.updateCustomRuleRecords({picked}, false)); });

    clock.set(25);
    inTransaction(store, [&] { EXPECT_STORED(store.updateCustomRuleRecords({local}, true)); });
    inTransaction(store, [&] { EXPECT_STORED(store.removeCustomRuleRecordsBefore(passStart)); });

    const auto read = store.getCustomRuleRecord("r1").value();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->processing, 0);
    EXPECT_EQ(read->modDate, 25);
}

// Failure counts written with false persist across reads.
TEST_F(SWCloudDatabaseTest, FailureCountsLastUntilALocalChangeAndUnchangedRemovalsSpareChanges)
{
    SWCloudDatabase store;
    qmtest::ManualClock clock(10);
    const auto profile = profileRecord("p1");
    const auto rule = ruleRecord("r1");
    inTransaction(store, [&] {
        EXPECT_STORED(store.addBlockerProfileRecords({profile, profileRecord("p2")}));
        EXPECT_STORED(store.addCustomRuleRecords({rule, ruleRecord("r2")}));
    });
    const auto readProfile = store.getBlockerProfileRecord("p1").value();
    const auto readRule = store.getCustomRuleRecord("r1").value();
    readProfile->failures = 3;
    readRule->failures = 4;
    inTransaction(store, [&] {
        EXPECT_STORED(store.updateBlockerProfileRecords({readProfile}, false));
        EXPECT_STORED(store.updateCustomRuleRecords({readRule}, false));
    });
    EXPECT_EQ(store.getBlockerProfileRecord("p1").value()->failures, 3);
    EXPECT_EQ(store.getCustomRuleRecord("r1").value()->failures, 4);

    // A local change renews p1 and r1; removals of what was read before spare them.
    clock.set(20);
    inTransaction(store, [&] {
        EXPECT_STORED(store.updateBlockerProfileRecords({profile}, true));
        EXPECT_STORED(store.updateCustomRuleRecords({rule}, true));
    });
    const auto otherProfile = store.getBlockerProfileRecord("p2").value();
    const auto otherRule = store.getCustomRuleRecord("r2").value();
    inTransaction(store, [&] {
        EXPECT_STORED(store.removeUnchangedBlockerProfileRecords({readProfile, otherProfile}));
        EXPECT_STORED(store.removeUnchangedCustomRuleRecords({readRule, otherRule}));
    });

    EXPECT_EQ(recordIDs(store.getBlockerProfileRecords(-1).value()), Messages{"p1"});
    EXPECT_EQ(recordIDs(store.getCustomRuleRecords(-1).value()), Messages{"r1"});
    EXPECT_EQ(store.getBlockerProfileRecord("p1").value()->failures, 0);
    EXPECT_EQ(store.getCustomRuleRecord("r1").value()->failures, 0);
}

TEST_F(SWCloudDatabaseTest, RemovalsTakeOnlyMarkedRecordsOlderThanThePass)
{
    SWCloudDatabase store;
    // The three records differ only in their marking and in the dates the stepping clock gives
    // them.
    const auto pending = profileRecord("pending");
    const auto marked = profileRecord("marked");
    const auto late = profileRecord("late");
    {
        // Dates: pending 1, 2; marked 3, 4; late 5, 6.
        qmtest::SteppingClock clock;
        inTransaction(store, [&] {
            EXPECT_STORED(store.addBlockerProfileRecords({pending, marked, late}));
        });
    }
    // pending stays unmarked. marked and late get processing 1 and are written with false, which
    // keeps their dates.
    for (const auto& record : {pending, marked, late}) {
        record->processing = record == pending ? 0 : 1;
    }
    inTransaction(store, [&] {
        EXPECT_STORED(store.updateBlockerProfileRecords({marked, late}, false));
    });

    inTransaction(store, [&] {
        // Neither row goes: pending is not marked, and late's modDate of 6 is not before the pass
        // date 6.
        EXPECT_STORED(store.removeBlockerProfileRecords({"pending", "late"}, 6));
    });
    // Reads list later-written records first: late, then marked, then pending.
    EXPECT_EQ(recordIDs(store.getBlockerProfileRecords(-1).value()),
              (std::vector<std::string>{"late", "marked", "pending"}));

    // Only marked goes, with modDate 4. late at 6 is not before 6, and pending is unmarked.
    inTransaction(store, [&] { EXPECT_STORED(store.removeBlockerProfileRecordsBefore(6)); });
    EXPECT_EQ(recordIDs(store.getBlockerProfileRecords(-1).value()),
              (std::vector<std::string>{"late", "pending"}));

    inTransaction(store, [&] { EXPECT_STORED(store.removeAllBlockerProfileRecords()); });
    EXPECT_EQ(store.getBlockerProfileRecordsCount(), 0);
}

// The records are written a, b, c in stepping order and read back newest first. Limit 0 reads
// none, 2 reads c and b, a limit above the count reads all three, and -1 reads without a limit, as
// SQLite treats a negative LIMIT.
TEST_F(SWCloudDatabaseTest, LimitsReadAsSQLiteReadsThem)
{
    SWCloudDatabase store;
    const std::vector<CustomRuleRecordPtr> records = {ruleRecord("a"), ruleRecord("b"),
                                                      ruleRecord("c")};
    {
        qmtest::SteppingClock clock;
        inTransaction(store, [&] { EXPECT_STORED(store.addCustomRuleRecords(records)); });
    }
    const std::vector<std::pair<std::int64_t, std::vector<std::string>>> cases = {
        {0, {}},
        {2, {"c", "b"}},
        {5, {"c", "b", "a"}},
        {-1, {"c", "b", "a"}},
    };
    for (const auto& [limit, expected] : cases) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(recordIDs(store.getCustomRuleRecords(limit).value()), expected);
    }
    EXPECT_EQ(store.getCustomRuleRecordsCount(), 3);
}

// A second add with the same identifier replaces the data, so r1 becomes "second". Absent data
// leaves r2 as "kept". Empty bytes for r3 read back as absent, though the row exists. Removing an
// identifier that was never stored is not an error.
TEST_F(SWCloudDatabaseTest, RecordFieldsAreReplacedByIdentifier)
{
    SWCloudDatabase store;
    inTransaction(store, [&] {
        EXPECT_STORED(store.addRecordFields({recordField("r1", qmtest::bytesOf("first")),
                                             recordField("r2", qmtest::bytesOf("kept"))}));
        EXPECT_STORED(store.addRecordFields({recordField("r1", qmtest::bytesOf("second")),
                                             recordField("r2", std::nullopt),
                                             recordField("r3", qm::Bytes{})}));
    });

    EXPECT_EQ(qmtest::textOf(store.getRecordField("r1").value()->data), "second");
    EXPECT_EQ(qmtest::textOf(store.getRecordField("r2").value()->data), "kept");
    ASSERT_NE(store.getRecordField("r3").value(), nullptr);
    EXPECT_EQ(store.getRecordField("r3").value()->data, std::nullopt);
    EXPECT_EQ(store.getRecordField("missing").value(), nullptr);

    inTransaction(store, [&] { EXPECT_STORED(store.removeRecordFields({"r1", "missing"})); });
    EXPECT_EQ(store.getRecordField("r1").value(), nullptr);
    inTransaction(store, [&] { EXPECT_STORED(store.removeAllRecordFields()); });
    EXPECT_EQ(store.getRecordField("r2").value(), nullptr);
}

// An update changes only rows that already exist. r1 becomes "second", absent data leaves r2
// unchanged, and "missing" is not created. A null entry and an empty list are passed over without
// any database message.
TEST_F(SWCloudDatabaseTest, RecordFieldUpdatesChangeOnlyExistingRows)
{
    SWCloudDatabase store;
    inTransaction(store, [&] {
        EXPECT_STORED(store.addRecordFields({recordField("r1", qmtest::bytesOf("first")),
                                             recordField("r2", qmtest::bytesOf("kept"))}));
    });
    platform::LogCapture log;

    inTransaction(store, [&] {
        EXPECT_STORED(store.updateRecordFields(
            {recordField("r1", qmtest::bytesOf("second")), recordField("r2", std::nullopt),
             recordField("missing", qmtest::bytesOf("never")), nullptr}));
        EXPECT_STORED(store.updateRecordFields({}));
    });

    EXPECT_EQ(qmtest::textOf(store.getRecordField("r1").value()->data), "second");
    EXPECT_EQ(qmtest::textOf(store.getRecordField("r2").value()->data), "kept");
    EXPECT_EQ(store.getRecordField("missing").value(), nullptr);
    EXPECT_TRUE(databaseMessages(log).empty());
}

// A default-made record has no item. It is logged as "record without item" and skipped, while the
// records before and after it are still stored.
TEST_F(SWCloudDatabaseTest, FailingElementDoesNotStopItsBatch)
{
    SWCloudDatabase store;
    platform::LogCapture log;

    inTransaction(store, [&] {
        EXPECT_STORED(store.addBlockerProfileRecords({profileRecord("before"),
                                                      std::make_shared<BlockerProfileRecord>(),
                                                      profileRecord("after")}));
    });

    EXPECT_EQ(databaseMessages(log), Messages{"Database sync error: record without item"});
    EXPECT_EQ(recordIDs(store.getBlockerProfileRecords(-1).value()).size(), 2U);
}

// A journal of the layout before the failure counts: both record tables
// without their last column, one pending row in each.
void writeJournalWithoutFailureCounts()
{
    // The tables are created with SQL before any store opens the file, so the store finds an
    // existing file instead of making one from its template.
    fs::create_directories(syncFile().parent_path());
    ASSERT_EQ(
        qmtest::runSql(
            syncFile(),
            "CREATE TABLE BlockerProfileRecords (recordID TEXT, operation INTEGER, addDate REAL, "
            "modDate REAL, name TEXT, atAds INTEGER, atTracking INTEGER, atAdHide INTEGER, "
            "wrSVGs INTEGER, wrImages INTEGER, wrMedia INTEGER, wrScripts INTEGER, "
            "wrStylesheets INTEGER, smMedia INTEGER, smMediaHide INTEGER, active INTEGER, "
            "type INTEGER, rAddDate REAL, rModDate REAL, processing INTEGER, smBanner INTEGER, "
            "smBannerHide INTEGER);"
            "CREATE TABLE CustomRuleRecords (recordID TEXT, operation INTEGER, addDate REAL, "
            "modDate REAL, blocker INTEGER, action INTEGER, selector TEXT, filter TEXT, "
            "resources TEXT, loads TEXT, domainType INTEGER, rAddDate REAL, "
            "blockerProfileID TEXT, ruleName TEXT, filterSensitive INTEGER, rModDate REAL, "
            "regularExpression INTEGER, ruleType INTEGER, active INTEGER, filterDomain TEXT, "
            "filterInfo INTEGER, domains TEXT, processing INTEGER);"
            "CREATE TABLE RecordFields (recordID TEXT PRIMARY KEY, data BLOB);"
            "INSERT INTO BlockerProfileRecords VALUES ('old-p', 1, 1.0, 2.0, 'Old', "
            "1,1,1,1,1,1,1,1,1,1,1,1, 3.0, 4.0, 0, 1, 1);"
            "INSERT INTO CustomRuleRecords VALUES ('old-r', 1, 1.0, 2.0, 4, 1, NULL, 'ads', "
            "NULL, NULL, 0, 3.0, 'p1', 'Old', 0, 4.0, 0, 1, 1, NULL, 1, NULL, 0);"),
        std::nullopt);
}

// Such a file is opened, not replaced, and takes every journal write at once:
// no migration of a build range is needed for it.
TEST_F(SWCloudDatabaseTest, AJournalWithoutFailureCountsTakesWritesFromItsFirstOpen)
{
    writeJournalWithoutFailureCounts();
    platform::LogCapture log;
    SWCloudDatabase store;
    // false means the existing file was kept, not replaced by the template.
    EXPECT_FALSE(store.restored());

    inTransaction(store, [&] {
        EXPECT_STORED(store.addBlockerProfileRecords({profileRecord("new-p")}));
        EXPECT_STORED(store.addCustomRuleRecords({ruleRecord("new-r")}));
    });
    // The old rows are read back and given failure counts, which only works once each table has a
    // failures column.
    auto oldProfile = store.getBlockerProfileRecord("old-p").value();
    auto oldRule = store.getCustomRuleRecord("old-r").value();
    ASSERT_TRUE(oldProfile && oldRule);
    oldProfile->failures = 2;
    oldRule->failures = 3;
    inTransaction(store, [&] {
        EXPECT_STORED(store.updateBlockerProfileRecords({oldProfile}, false));
        EXPECT_STORED(store.updateCustomRuleRecords({oldRule}, false));
    });

    EXPECT_EQ(recordIDs(store.getBlockerProfileRecords(-1).value()), (Messages{"new-p", "old-p"}));
    EXPECT_EQ(recordIDs(store.getCustomRuleRecords(-1).value()), (Messages{"new-r", "old-r"}));
    EXPECT_EQ(store.getBlockerProfileRecord("old-p").value()->failures, 2);
    EXPECT_EQ(store.getBlockerProfileRecord("old-p").value()->blockerProfile->smBannerHide(), 1);
    EXPECT_EQ(store.getCustomRuleRecord("old-r").value()->failures, 3);
    EXPECT_EQ(store.getCustomRuleRecord("old-r").value()->customRule->filter(), "ads");
    // A newly added record starts with no failures.
    EXPECT_EQ(store.getCustomRuleRecord("new-r").value()->failures, 0);
    EXPECT_TRUE(databaseMessages(log).empty());

    // Opened again, the file is left as it is.
    const SWCloudDatabase reopened;
    // The file was written with 22 and 23 columns. The first open added the failures column to
    // each table, giving 23 and 24, and opening again adds nothing.
    EXPECT_EQ(qmtest::queryInteger(
                  syncFile(), "SELECT COUNT(*) FROM pragma_table_info('BlockerProfileRecords')"),
              23);
    EXPECT_EQ(qmtest::queryInteger(syncFile(),
                                   "SELECT COUNT(*) FROM pragma_table_info('CustomRuleRecords')"),
              24);
    EXPECT_TRUE(databaseMessages(log).empty());
}

TEST_F(SWCloudDatabaseTest, MigrationAddsTheBannerAndFailureColumnsOnce)
{
    // The profile table has 20 columns: no smBanner, no smBannerHide and no failures. The rule
    // table has only recordID.
    fs::create_directories(syncFile().parent_path());
    ASSERT_EQ(
        qmtest::runSql(syncFile(),
                       "CREATE TABLE BlockerProfileRecords (recordID TEXT, operation INTEGER, "
                       "addDate REAL, modDate REAL, name TEXT, atAds INTEGER, atTracking INTEGER, "
                       "atAdHide INTEGER, wrSVGs INTEGER, wrImages INTEGER, wrMedia INTEGER, "
                       "wrScripts INTEGER, wrStylesheets INTEGER, smMedia INTEGER, "
                       "smMediaHide INTEGER, active INTEGER, type INTEGER, rAddDate REAL, "
                       "rModDate REAL, processing INTEGER);"
                       "CREATE TABLE CustomRuleRecords (recordID TEXT);"
                       "CREATE TABLE RecordFields (recordID TEXT PRIMARY KEY, data BLOB);"
                       "INSERT INTO BlockerProfileRecords VALUES "
                       "('old', 1, 1.0, 2.0, 'Old', 1,1,1,1,1,1,1,1,1,1,1,1, 3.0, 4.0, 1);"),
        std::nullopt);
    SWCloudDatabase store;
    // Before migration, the old row still reads back: processing is 1 from its last column, and
    // the missing smBannerHide reads as 0.
    const auto beforeMigration = store.getBlockerProfileRecord("old").value();
    ASSERT_NE(beforeMigration, nullptr);
    EXPECT_EQ(beforeMigration->processing, 1);
    EXPECT_EQ(beforeMigration->blockerProfile->smBannerHide(), 0);
    platform::LogCapture log;

    // Running the migration twice checks that the second run adds no column again and logs
    // nothing.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_STORED(store.processMigration());

        // 20 columns plus smBanner, smBannerHide and failures gives 23.
        EXPECT_EQ(
            qmtest::queryInteger(syncFile(),
                                 "SELECT COUNT(*) FROM pragma_table_info('BlockerProfileRecords')"),
            23);
        EXPECT_EQ(qmtest::queryInteger(syncFile(), "SELECT COUNT(*) FROM "
                                                   "pragma_table_info('CustomRuleRecords') "
                                                   "WHERE name='failures'"),
                  1);
        const auto record = store.getBlockerProfileRecord("old").value();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->blockerProfile->name(), "Old");
        // The item's modDate comes from the row's rModDate of 4.0, not from the record's modDate
        // of 2.0. The new columns read back as 0.
        EXPECT_EQ(record->blockerProfile->modDate(), 4.0);
        EXPECT_EQ(record->blockerProfile->smBanner(), 0);
        EXPECT_EQ(record->blockerProfile->smBannerHide(), 0);
        EXPECT_EQ(record->failures, 0);
    }
    EXPECT_TRUE(databaseMessages(log).empty());
}

} // namespace
