/*
 * Tests SWDatabase, the SQLite store behind the app's data files, on a fresh temporary home each
 * time. They cover what a store holds before it connects; building a missing file from its
 * template; finding a damaged file when it opens or, for stores that defer the check, before their
 * first write, keeping the file aside as "<name>.damaged" and rebuilding it; and a store that is
 * busy under another connection. They also cover transactions, vacuum, reindex, column readers and
 * binds, the calls that log on a closed store, and the fault when a queue-bound store runs a
 * statement off its queue. storageMessages keeps only the database and file log categories, so the
 * exact message lists hold whatever else is logged.
 */
#include "storage/SWDatabase.h"

#include "StorageTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "storage/SWSearchDatabase.h"
#include "support/ScopedEnvironment.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::SWDatabase;
using qmtest::TestStore;
using Messages = std::vector<std::string>;

const std::vector<std::string> kDataTables = {"BlockerProfiles", "CustomRules"};

// Documents/.Data, named without making it.
fs::path dataFolder()
{
    // Tests check this path does not exist, to show a store only makes its folder when it
    // connects.
    return qm::SWFileHandler::documentsDirectory() / ".Data";
}

// Messages of the "database" and "file" categories, in order.
Messages storageMessages(const platform::LogCapture& log)
{
    // Entries keep their logged order, so expected lists check both content and sequence.
    Messages messages;
    for (const auto& entry : log.entries()) {
        if (entry.category == "database" || entry.category == "file") {
            messages.push_back(entry.message);
        }
    }
    return messages;
}

// A store given a group handler takes its path from that handler and does not connect on
// construction.
TEST(SWDatabaseTest, StartsClosedWithWhatItWasGivenAndMakesNoOtherFolder)
{
    qmtest::ScopedHome home;
    const auto group =
        std::make_shared<qm::SWFileHandler>(".Shared", platform::Bundle::kGroupIdentifier);
    const SWDatabase database("shared_data", group, "com.kestrelmoor.osx.Quillmere.DatabaseQueue");
    EXPECT_EQ(database.connection(), nullptr);
    EXPECT_EQ(database.fileName(), "shared_data");
    EXPECT_EQ(database.path(), group->path() / "shared_data");
    EXPECT_EQ(database.queue().label(), "com.kestrelmoor.osx.Quillmere.DatabaseQueue");
    EXPECT_EQ(database.fileHandler(), group);
    // A group store makes no Documents/.Data.
    EXPECT_FALSE(fs::exists(dataFolder()));
}

// The default path is the bare file name, while the default handler points at Documents/.Data.
TEST(SWDatabaseTest, DefaultsNameTheBaseFileQueueAndFolderWithoutMakingIt)
{
    qmtest::ScopedHome home;
    const SWDatabase database;
    EXPECT_EQ(database.connection(), nullptr);
    EXPECT_EQ(database.fileName(), "database");
    EXPECT_EQ(database.path(), fs::path("database"));
    EXPECT_EQ(database.queue().label(), "com.kestrelmoor.osx.Quillmere.DatabaseQueue");
    ASSERT_NE(database.fileHandler(), nullptr);
    EXPECT_EQ(database.fileHandler()->path(), dataFolder());
    EXPECT_FALSE(fs::exists(dataFolder()));
}

// A missing file logs one "Adding" message and opens empty from the template.
TEST(SWDatabaseTest, MissingFileGetsTheTemplate)
{
    qmtest::ScopedHome home;
    platform::LogCapture log;

    TestStore store("data", kDataTables);

    EXPECT_EQ(storageMessages(log), Messages{"Adding data database ..."});
    ASSERT_NE(store.connection(), nullptr);
    EXPECT_EQ(store.integer("SELECT COUNT(*) FROM BlockerProfiles"), 0);
    // Nothing was damaged.
    EXPECT_EQ(store.takeReplacedDamagedFile(), std::nullopt);
    // Checked, the store keeps the large page cache for its writes.
    EXPECT_EQ(store.integer("PRAGMA cache_size"), -SWDatabase::kCacheKibibytes);
}

// Bytes of page cache the connection holds.
int cacheUsed(const SWDatabase& database)
{
    int used = 0;
    int highest = 0;
    // CACHE_USED reports the bytes held by this connection's page cache; the high-water value is
    // unused, and 0 leaves the counter as it is.
    sqlite3_db_status(database.connection(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
}

// Dropping the page cache must free memory without losing data: the rows are read back from the
// file.
TEST(SWDatabaseTest, ReleasedCacheLeavesTheRowsReadable)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    // Rows of a few hundred pages, with the cache left full by their write.
    ASSERT_TRUE(store.run("CREATE TABLE Filler(text TEXT)"));
    // printf('%0500d', i) zero-pads each number to 500 characters, so 2000 rows hold about 1 MB
    // and fill the cache well past 500 KiB.
    ASSERT_TRUE(store.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 2000) INSERT INTO Filler SELECT printf('%0500d', i) FROM n"));
    const int filled = cacheUsed(store);
    ASSERT_GT(filled, 500 * 1024);

    store.releaseCacheMemory();

    // Releasing must cut the cache below a tenth of its filled size, and every row still reads
    // back with length 500.
    EXPECT_LT(cacheUsed(store), filled / 10);
    EXPECT_EQ(store.integer("SELECT COUNT(*) FROM Filler WHERE length(text) = 500"), 2000);
}

// Each damage gets its own home: one file of bytes SQLite cannot read, and one database lacking
// CustomRules. The store logs the failed check, rebuilds from the template, keeps the old bytes as
// data.damaged and reports that path once.
TEST(SWDatabaseTest, DamagedFileIsRebuiltOnceAndKeptAside)
{
    const std::vector<std::pair<const char*, std::string>> damages = {
        {"not a database", std::string(4096, 'x')},
        {"a table missing", "CREATE TABLE BlockerProfiles(blockerProfileID TEXT);"},
    };
    for (const auto& [damage, contents] : damages) {
        SCOPED_TRACE(damage);
        qmtest::ScopedHome home;
        const auto file = dataFolder() / "data";
        fs::create_directories(dataFolder());
        // SQL damage is written through SQLite so the file is a real database; the other damage is
        // written as raw bytes.
        if (contents.starts_with("CREATE")) {
            ASSERT_EQ(qmtest::runSql(file, contents), std::nullopt);
        } else {
            qmtest::writeFile(file, contents);
        }
        // Read before the store opens, to compare with data.damaged afterwards.
        const auto original = qmtest::readFile(file);
        platform::LogCapture log;

        TestStore store("data", kDataTables);

        EXPECT_EQ(storageMessages(log), (Messages{"Checking data tables and data failed",
                                                  "Database: data failed data or integriy check",
                                                  "Adding data database ...",
                                                  "Database: data reconnected successfully"}));
        EXPECT_TRUE(store.tableExists("CustomRules"));
        EXPECT_EQ(store.integer("PRAGMA cache_size"), -SWDatabase::kCacheKibibytes);
        EXPECT_EQ(qmtest::readFile(dataFolder() / "data.damaged"), original);
        EXPECT_EQ(qmtest::folderNames(dataFolder()), (Messages{"data", "data.damaged"}));
        // Given once, to whoever tells the person.
        EXPECT_EQ(store.takeReplacedDamagedFile(), dataFolder() / "data.damaged");
        EXPECT_EQ(store.takeReplacedDamagedFile(), std::nullopt);
    }
}

TEST(SWDatabaseTest, StoreLockedByAnotherConnectionIsNotRebuilt)
{
    qmtest::ScopedHome home;
    {
        // A temporary store, destroyed at the semicolon, leaves a valid file from the template.
        TestStore("data", kDataTables);
    }
    const auto file = dataFolder() / "data";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // The other connection holds an exclusive lock with an uncommitted row while the store opens.
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN EXCLUSIVE; INSERT INTO BlockerProfiles (name) VALUES ('kept')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    platform::LogCapture log;

    TestStore store("data", kDataTables);
    // Committed only after the store opened, so the store met the lock; the count of 1 then shows
    // the file was kept, not rebuilt.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(storageMessages(log),
              (Messages{"Checking data tables and data failed", "Database data is busy"}));
    EXPECT_EQ(store.integer("SELECT COUNT(*) FROM BlockerProfiles"), 1);
    EXPECT_EQ(qmtest::folderNames(dataFolder()), Messages{"data"});
}

// Index i's stored definition is changed to column b while its entries hold column a, so the
// integrity check reports problems as result rows; the store still opens silently and keeps both
// rows.
TEST(SWDatabaseTest, IntegrityProblemsReportedAsRowsPassTheCheck)
{
    qmtest::ScopedHome home;
    fs::create_directories(dataFolder());
    const auto file = dataFolder() / "data";
    ASSERT_EQ(qmtest::runSql(file,
                             "CREATE TABLE BlockerProfiles(a, b); CREATE TABLE CustomRules(x);"
                             "CREATE INDEX i ON BlockerProfiles(a);"
                             "INSERT INTO BlockerProfiles VALUES (1, 2), (3, 4);"
                             "PRAGMA writable_schema=ON;"
                             "UPDATE sqlite_master SET sql='CREATE INDEX i ON "
                             "BlockerProfiles(b)' WHERE name='i';"),
              std::nullopt);
    platform::LogCapture log;

    TestStore store("data", kDataTables);

    EXPECT_TRUE(storageMessages(log).empty());
    EXPECT_EQ(store.integer("SELECT COUNT(*) FROM BlockerProfiles"), 2);
}

// The stores that leave their integrity check until their first write: each
// with rows over many pages, and a read of its first row.
struct StoreLeavingItsCheck {
    const char* name;
    std::function<std::unique_ptr<SWDatabase>()> open;
    const char* rows;
    const char* firstRow;
};

// 200 search rows, each padded by printf('%.100c', 'f') to 100 repeated characters, with their ids
// copied into CustomRulesSearchIDs; firstRow looks up docid 1.
const std::vector<StoreLeavingItsCheck> kStoresLeavingTheirCheck = {
    {"search", [] { return std::make_unique<qm::SWSearchDatabase>(); },
     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
     "INSERT INTO CustomRulesSearch (docid, content, blockerProfileID, ruleID) "
     "SELECT i, 'rule ' || i || ' ' || printf('%.100c', 'f'), 'p', 'r' || i FROM n;"
     "INSERT INTO CustomRulesSearchIDs SELECT docid, blockerProfileID, ruleID "
     "FROM CustomRulesSearch",
     "SELECT COUNT(*) FROM CustomRulesSearchIDs WHERE docid = 1"},
};

// The store's file, made from its template, with its rows; with `damaged`
// the start of its last page is overwritten, which only the integrity check
// finds. The file's bytes.
std::string writeStoreFile(const StoreLeavingItsCheck& store, bool damaged)
{
    const auto file = dataFolder() / store.name;
    // Opening and at once dropping a store creates the file from its template, so the rows below
    // go into its schema.
    store.open().reset();
    EXPECT_EQ(qmtest::runSql(file, store.rows), std::nullopt);
    if (damaged) {
        const auto pageSize = qmtest::queryInteger(file, "PRAGMA page_size").value_or(0);
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        // The write starts one page before the end: for a 4096-byte page in a 40960-byte file, at
        // offset 36864.
        bytes.seekp(static_cast<std::streamoff>(fs::file_size(file)) - pageSize);
        bytes << std::string(56, 'x');
    }
    return qmtest::readFile(file);
}

// The single integer of a query on the store's own connection; nothing when it fails.
std::optional<std::int64_t> integerOf(SWDatabase& store, const char* sql)
{
    // Runs synchronously on the store's queue, where its own work runs; a failed prepare or a step
    // with no row gives nothing.
    return store.queue().sync([&]() -> std::optional<std::int64_t> {
        auto statement = store.prepare(sql);
        if (!statement || statement.step() != SQLITE_ROW) {
            return std::nullopt;
        }
        return sqlite3_column_int64(statement.get(), 0);
    });
}

// What runs the check the store left: asked for, or the first write.
struct CheckTrigger {
    const char* name;
    std::function<qm::StoreResult(SWDatabase&)> run;
};

// The deferred check runs when asked for directly, or at the start of a deferred or an immediate
// transaction; transactions begin on the store's queue.
const std::vector<CheckTrigger> kCheckTriggers = {
    {"checkIntegrity", [](SWDatabase& store) { return store.checkIntegrity(); }},
    {"a transaction",
     [](SWDatabase& store) {
         return store.queue().sync([&] { return store.beginTransaction(); });
     }},
    {"an immediate transaction",
     [](SWDatabase& store) {
         return store.queue().sync([&] { return store.beginImmediateTransaction(); });
     }},
};

// The profile and search stores open without reading every page: what is
// read first comes from the file as it is, and the check runs before the
// first write. A file that fails it is kept aside and replaced by the
// template, and the write is refused, so that nothing lands in the new file.
TEST(SWDatabaseTest, AStoreLeavingItsCheckIsReplacedBeforeItsFirstWriteWhenItFails)
{
    // Every deferring store is crossed with every trigger, each pair in a fresh home.
    for (const auto& kind : kStoresLeavingTheirCheck) {
        for (const auto& trigger : kCheckTriggers) {
            SCOPED_TRACE(std::string(kind.name) + ", " + trigger.name);
            qmtest::ScopedHome home;
            const std::string name = kind.name;
            const auto original = writeStoreFile(kind, true);
            platform::LogCapture log;

            const auto store = kind.open();
            // Opening logs nothing and reads the first row from the damaged file, so no full check
            // ran at open.
            EXPECT_TRUE(storageMessages(log).empty());
            EXPECT_EQ(integerOf(*store, kind.firstRow), 1);
            EXPECT_FALSE(store->restored());

            const auto checked = trigger.run(*store);

            // The trigger is refused with damaged, so nothing it began lands on the rebuilt file.
            EXPECT_EQ(checked.error(), qm::StoreError::damaged);
            EXPECT_EQ(storageMessages(log),
                      (Messages{"Integrity check for " + name + " failed",
                                "Database " + name + " error: database disk image is malformed",
                                "Database: " + name + " failed data or integriy check",
                                "Adding " + name + " database ...",
                                "Database: " + name + " reconnected successfully"}));
            EXPECT_EQ(qmtest::readFile(dataFolder() / (name + ".damaged")), original);
            EXPECT_EQ(store->takeReplacedDamagedFile(), dataFolder() / (name + ".damaged"));
            EXPECT_TRUE(store->restored());
            // The rebuilt file comes from the template and holds no rows.
            EXPECT_EQ(integerOf(*store, kind.firstRow), 0);
            // Nothing began on the new file; the next write finds it checked.
            EXPECT_TRUE(sqlite3_get_autocommit(store->connection()));
            log.clear();
            // The second run succeeds without logging: the rebuilt file counts as checked.
            EXPECT_STORED(trigger.run(*store));
            EXPECT_TRUE(storageMessages(log).empty());
        }
    }
}

// A sound file passes at its first trigger with no log, no replacement and its rows intact.
TEST(SWDatabaseTest, AStoreLeavingItsCheckKeepsASoundFile)
{
    for (const auto& kind : kStoresLeavingTheirCheck) {
        for (const auto& trigger : kCheckTriggers) {
            SCOPED_TRACE(std::string(kind.name) + ", " + trigger.name);
            qmtest::ScopedHome home;
            writeStoreFile(kind, false);
            platform::LogCapture log;
            const auto store = kind.open();

            EXPECT_STORED(trigger.run(*store));

            EXPECT_TRUE(storageMessages(log).empty());
            EXPECT_FALSE(store->restored());
            EXPECT_EQ(store->takeReplacedDamagedFile(), std::nullopt);
            EXPECT_EQ(integerOf(*store, kind.firstRow), 1);
        }
    }
}

TEST(SWDatabaseTest, MissingTemplateLeavesTheStoreOnAnEmptyFile)
{
    qmtest::ScopedHome home;
    qmtest::TempDir emptyResources;
    // The resources folder exists but is empty, so the template copy fails both when opening and
    // again after the failed check; the store keeps a connection to an empty file.
    qmtest::ScopedEnvironment resources("QUILLMERE_RESOURCES", emptyResources.path().string());
    platform::LogCapture log;

    TestStore store("data", kDataTables);

    EXPECT_EQ(storageMessages(log),
              (Messages{"Adding data database ...", "FileHandler copyFile error",
                        "Checking data tables and data failed",
                        "Database: data failed data or integriy check", "Adding data database ...",
                        "FileHandler copyFile error", "Database: data reconnected successfully"}));
    ASSERT_NE(store.connection(), nullptr);
    log.clear();
    // The empty file has no tables, so prepare fails and logs SQLite's message.
    EXPECT_FALSE(store.prepare("SELECT * FROM BlockerProfiles"));
    EXPECT_EQ(storageMessages(log),
              Messages{"Database data error: no such table: BlockerProfiles"});
}

TEST(SWDatabaseTest, NoResourceFolderAddsNothing)
{
    qmtest::ScopedHome home;
    // With no resource folder and no expected tables, nothing is copied or checked, so nothing is
    // logged.
    qmtest::ScopedEnvironment resources("QUILLMERE_RESOURCES", (home.path() / "none").string());
    platform::LogCapture log;

    TestStore store("data", {});

    EXPECT_TRUE(storageMessages(log).empty());
    EXPECT_TRUE(fs::exists(dataFolder() / "data")) << "SQLite makes the missing file";
}

// A handler with an unknown group has no folder; the store must fail rather than open its file in
// the working directory.
TEST(SWDatabaseTest, StoreWithoutAFolderNeverOpensInTheWorkingDirectory)
{
    qmtest::ScopedHome home;
    qmtest::TempDir workingDirectory;
    const auto previous = fs::current_path();
    // Moved into an empty directory so any file created relative to it would appear there; the
    // original directory is restored right after connect.
    fs::current_path(workingDirectory.path());
    platform::LogCapture log;

    SWDatabase database("shared_data",
                        std::make_shared<qm::SWFileHandler>(".Shared", "group.unknown"),
                        "com.kestrelmoor.osx.Quillmere.DatabaseQueue");
    database.connect();

    fs::current_path(previous);
    EXPECT_EQ(database.connection(), nullptr);
    // 14 is SQLite's SQLITE_CANTOPEN.
    EXPECT_EQ(storageMessages(log),
              (Messages{"Adding shared_data database ...", "FileHandler copyFile error",
                        "Database: shared_data failed to connect 14"}));
    EXPECT_TRUE(qmtest::folderNames(workingDirectory.path()).empty());
}

// A second begin fails with SQLite's error, but the outer transaction stays open and commits both
// rows.
TEST(SWDatabaseTest, NestedBeginIsLoggedAndTheOuterTransactionContinues)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    platform::LogCapture log;

    EXPECT_STORED(store.beginTransaction());
    ASSERT_TRUE(store.run("INSERT INTO BlockerProfiles (name) VALUES ('first')"));
    EXPECT_FALSE(store.beginTransactionDatabase().ok());
    EXPECT_EQ(sqlite3_get_autocommit(store.connection()), 0);
    ASSERT_TRUE(store.run("INSERT INTO BlockerProfiles (name) VALUES ('second')"));
    EXPECT_STORED(store.commitTransactionDatabase());

    EXPECT_EQ(storageMessages(log),
              Messages{"Database data error: cannot start a transaction within a transaction"});
    EXPECT_EQ(store.integer("SELECT COUNT(*) FROM BlockerProfiles"), 2);
}

TEST(SWDatabaseTest, FailedCommitRollsBackAndReleasesTheLock)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    // foreign_keys is set per connection, and DEFERRABLE INITIALLY DEFERRED puts off the check
    // until COMMIT, so the insert of parent 7 succeeds and the commit fails.
    ASSERT_TRUE(store.run("PRAGMA foreign_keys=ON; CREATE TABLE Parent(id INTEGER PRIMARY KEY);"
                          "CREATE TABLE Child(parent INTEGER REFERENCES Parent(id) "
                          "DEFERRABLE INITIALLY DEFERRED)"));
    platform::LogCapture log;

    EXPECT_STORED(store.beginTransaction());
    ASSERT_TRUE(store.run("INSERT INTO Child VALUES (7)"));
    const auto committed = store.commitTransaction();
    // The error maps to constraint, while sqliteCode keeps the extended SQLite code.
    EXPECT_EQ(committed.error(), qm::make_error_code(qm::StoreError::constraint));
    EXPECT_EQ(committed.sqliteCode(), SQLITE_CONSTRAINT_FOREIGNKEY);

    EXPECT_EQ(storageMessages(log), Messages{"Database data error: FOREIGN KEY constraint failed"});
    // Autocommit back on, no Child row and another connection able to write show the failed commit
    // rolled back and released its lock.
    EXPECT_NE(sqlite3_get_autocommit(store.connection()), 0);
    EXPECT_EQ(store.integer("SELECT COUNT(*) FROM Child"), 0);
    EXPECT_EQ(qmtest::runSql(store.path(), "INSERT INTO Parent VALUES (1)"), std::nullopt)
        << "another connection can write";
}

TEST(SWDatabaseTest, VacuumRunsOnlyOutsideATransaction)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    platform::LogCapture log;

    EXPECT_STORED(store.beginTransaction());
    // Vacuum inside an open transaction fails and is logged as busy; after the commit it succeeds.
    EXPECT_FALSE(store.vacuumDatabase());
    EXPECT_STORED(store.commitTransaction());
    EXPECT_TRUE(store.vacuumDatabase());

    EXPECT_EQ(storageMessages(log), Messages{"Database data is busy"});
}

TEST(SWDatabaseTest, TableExistsProbesWithoutLoggingAndNamesCannotCarrySql)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    platform::LogCapture log;

    // tableExists takes names as values, so a name holding SQL matches no table, runs nothing and
    // logs nothing.
    EXPECT_TRUE(store.tableExists("CustomRules"));
    EXPECT_FALSE(store.tableExists("Missing"));
    EXPECT_FALSE(store.tableExists("CustomRules; DROP TABLE BlockerProfiles; --"));
    // Reindex accepts both a table name and an index name without logging.
    EXPECT_STORED(store.reindexDatabase("CustomRules"));
    EXPECT_STORED(store.reindexDatabase("blockerProfilesID_index"));
    EXPECT_TRUE(storageMessages(log).empty());
    // A name holding SQL is refused as failed, and BlockerProfiles still exists afterwards.
    EXPECT_EQ(store.reindexDatabase("CustomRules; DROP TABLE BlockerProfiles").error(),
              qm::make_error_code(qm::StoreError::failed));

    EXPECT_TRUE(store.tableExists("BlockerProfiles"));
    EXPECT_EQ(storageMessages(log),
              Messages{"Database data error: unable to identify the object to be reindexed"});
}

TEST(SWDatabaseTest, ColumnReaders)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    auto statement = store.prepare("SELECT NULL, '', 'text', 'before' || char(0) || 'after', "
                                   "x'', x'00ff', 42");
    ASSERT_EQ(statement.step(), SQLITE_ROW);
    const auto row = statement.get();

    struct Case {
        int column;
        std::string text;
        qm::OptString optionalText;
        std::optional<qm::Bytes> blob;
    };
    // NULL gives empty text and no optional text or blob; an empty blob also gives no blob; text
    // stops at an embedded NUL while the blob keeps all 12 bytes; x'00ff' reads as empty text; 42
    // reads as the text and bytes "42".
    const std::vector<Case> cases = {
        {0, "", std::nullopt, std::nullopt},
        {1, "", "", std::nullopt},
        {2, "text", "text", qm::Bytes{'t', 'e', 'x', 't'}},
        {3, "before", "before", qmtest::bytesOf(std::string("before\0after", 12))},
        {4, "", "", std::nullopt},
        {5, "", "", qm::Bytes{0x00, 0xff}},
        {6, "42", "42", qm::Bytes{'4', '2'}},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.column);
        EXPECT_EQ(SWDatabase::columnText(row, expected.column), expected.text);
        EXPECT_EQ(SWDatabase::columnOptionalText(row, expected.column), expected.optionalText);
        EXPECT_EQ(SWDatabase::columnBlob(row, expected.column), expected.blob);
    }
}

TEST(SWDatabaseTest, StatementBindsKeepEmptyTextAndMapAbsentValuesToNull)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    auto statement = store.prepare("SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), ?5, ?6");
    // Empty text stays text and an absent optional binds NULL; an empty blob binds NULL while a
    // non-empty one binds a blob.
    statement.bindText(1, "");
    statement.bindOptionalText(2, std::nullopt);
    statement.bindBlob(3, {});
    statement.bindBlob(4, qm::Bytes{1, 2});
    statement.bindInt(5, -7);
    statement.bindDouble(6, 1.5);
    ASSERT_EQ(statement.step(), SQLITE_ROW);

    EXPECT_EQ(SWDatabase::columnText(statement.get(), 0), "text");
    EXPECT_EQ(SWDatabase::columnText(statement.get(), 1), "null");
    EXPECT_EQ(SWDatabase::columnText(statement.get(), 2), "null");
    EXPECT_EQ(SWDatabase::columnText(statement.get(), 3), "blob");
    EXPECT_EQ(sqlite3_column_int(statement.get(), 4), -7);
    EXPECT_EQ(sqlite3_column_double(statement.get(), 5), 1.5);
}

TEST(SWDatabaseTest, StatementsOnAClosedStoreAreLogged)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    store.closeDatabase();
    EXPECT_EQ(store.connection(), nullptr);
    platform::LogCapture log;

    EXPECT_FALSE(store.prepare("SELECT * FROM CustomRules"));
    EXPECT_EQ(store.beginTransaction().error(), qm::make_error_code(qm::StoreError::closed));
    EXPECT_EQ(store.commitTransaction().error(), qm::make_error_code(qm::StoreError::closed));
    EXPECT_FALSE(store.tableExists("CustomRules"));
    EXPECT_FALSE(store.integrityCheck());
    EXPECT_FALSE(store.vacuumDatabase());
    EXPECT_EQ(store.reindexDatabase("CustomRules").error(),
              qm::make_error_code(qm::StoreError::closed));
    store.closeDatabase();

    EXPECT_EQ(storageMessages(log),
              (Messages{"Database data error: unknown", "Database data error: unknown",
                        "Database data error: unknown", "Integrity check for data failed",
                        "Database data error: unknown", "Vacuum for data failed",
                        "Database data error: unknown", "Database data error: unknown"}));
    // Connecting again after the closed calls restores normal use.
    store.connect();
    EXPECT_TRUE(store.tableExists("CustomRules"));
}

TEST(SWDatabaseTest, CloseWithAnOpenStatementIsLoggedAndStillReleasesTheConnection)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    auto statement = store.prepare("SELECT * FROM CustomRules");
    platform::LogCapture log;

    // 5 is SQLite's SQLITE_BUSY, returned because a statement is still open; the connection is
    // released anyway.
    store.closeDatabase();

    EXPECT_EQ(store.connection(), nullptr);
    EXPECT_EQ(storageMessages(log), Messages{"Database: data failed to close 5"});
    // The statement is finalized last; the sanitizers see no leak or use after free.
}

TEST(SWDatabaseTest, ConnectAgainReplacesTheOpenConnection)
{
    qmtest::ScopedHome home;
    TestStore store("data", kDataTables);
    ASSERT_TRUE(store.run("INSERT INTO BlockerProfiles (name) VALUES ('one')"));

    // Connecting while open replaces the connection, and the committed row is still there.
    store.connect();

    EXPECT_EQ(store.integer("SELECT COUNT(*) FROM BlockerProfiles"), 1);
}

TEST(SWDatabaseDeathTest, AStoreKeptToItsQueueFaultsOnAStatementFromElsewhere)
{
    // The threadsafe style re-runs the test binary for the death statement instead of forking the
    // threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qmtest::ScopedHome home;
    SWDatabase store("data", std::make_shared<qm::SWFileHandler>(".Data", qm::Location::documents),
                     "com.kestrelmoor.osx.Quillmere.TestDatabaseQueue",
                     SWDatabase::ConnectionUse::onItsQueue);
    store.connect();
    ASSERT_NE(store.connection(), nullptr);
    // A store bound to its queue accepts statements prepared on that queue and aborts on any other
    // thread; the expected message is a regular expression, so the parentheses and asterisk are
    // escaped.
    const auto prepareCount = [&] {
        return static_cast<bool>(store.prepare("SELECT COUNT(*) FROM BlockerProfiles"));
    };

    EXPECT_TRUE(store.queue().sync(prepareCount));
    EXPECT_DEATH(prepareCount(),
                 "the store data ran \"SELECT COUNT\\(\\*\\) FROM BlockerProfiles\" "
                 "off its queue com.kestrelmoor.osx.Quillmere.TestDatabaseQueue");
}

} // namespace
