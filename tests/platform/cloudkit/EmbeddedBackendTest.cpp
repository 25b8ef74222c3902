/*
 * Tests how SqliteBackend keeps its store on disk: the folder, the database file and the journal
 * files beside it are forced to private modes, and the journal runs in WAL mode. Places the
 * backend must not use, and stores of a newer schema, are refused at construction, logged once,
 * and make every later operation fail with an internal error. A backend whose file was deleted or
 * replaced opens the file at the path again on its next operation, and a commit that fails for
 * lack of space rolls the save back without harming the store. Each test drives the backend
 * through a temporary CloudServer.
 */
#include "CloudTestSupport.h"
#include "platform/Log.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace platform::ck;

using cloudtest::kAlice;

unsigned modeOf(const std::filesystem::path& path)
{
    // Uses lstat so a symbolic link reports its own mode; on failure the zeroed struct yields mode
    // 0 after the recorded failure.
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

using cloudtest::createZone;

TEST(EmbeddedBackendTest, KeepsItsFolderAndFilePrivate)
{
    qmtest::TempDir temp;
    // Neither folder exists yet, so the backend creates both levels.
    const auto folder = temp.path() / "new" / "cloud";
    {
        SqliteBackend backend(folder);
        EXPECT_FALSE(backend.refusal());
        EXPECT_FALSE(createZone(backend));
    }
    EXPECT_EQ(modeOf(folder), 0700U);
    EXPECT_EQ(modeOf(folder / "cloud.sqlite"), 0600U);

    ::chmod(folder.c_str(), 0755);
    ::chmod((folder / "cloud.sqlite").c_str(), 0644);
    // The modes widened just above are narrowed back to 0700 and 0600 when the store is opened
    // again.
    SqliteBackend reopened(folder);
    EXPECT_FALSE(reopened.refusal());
    EXPECT_EQ(modeOf(folder), 0700U);
    EXPECT_EQ(modeOf(folder / "cloud.sqlite"), 0600U);
    // The data outlived the first object, in a WAL-journalled file.
    EXPECT_EQ(CloudServer(reopened).fetchDatabaseChanges(kAlice, std::nullopt).pages.size(), 1U);
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "cloud.sqlite").c_str(), &database), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "PRAGMA journal_mode", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(database);
}

// The write-ahead log and its index, which an earlier version left wider,
// are made private with the store.
TEST(EmbeddedBackendTest, KeepsTheJournalFilesPrivate)
{
    qmtest::TempDir temp;
    // Its connection keeps both files while it lives.
    SqliteBackend first(temp.path());
    // Creating the zone writes through the open connection, so both journal files exist; the chmod
    // assertions would fail otherwise.
    ASSERT_FALSE(createZone(first));
    for (const char* suffix : {"-wal", "-shm"}) {
        ASSERT_EQ(::chmod((temp.path() / (std::string("cloud.sqlite") + suffix)).c_str(), 0644), 0);
    }

    // Opened while the first connection still holds the files, so the new backend fixes the modes
    // of files in use.
    const SqliteBackend second(temp.path());

    EXPECT_FALSE(second.refusal());
    EXPECT_EQ(modeOf(temp.path() / "cloud.sqlite-wal"), 0600U);
    EXPECT_EQ(modeOf(temp.path() / "cloud.sqlite-shm"), 0600U);
}

TEST(EmbeddedBackendTest, RefusedPlacesFailEveryOperationAndAreLogged)
{
    qmtest::TempDir temp;
    const auto real = temp.path() / "real";
    std::filesystem::create_directories(real);
    const auto linkedFolder = temp.path() / "linked";
    std::filesystem::create_directory_symlink(real, linkedFolder);
    const auto fileFolder = temp.path() / "file";
    std::ofstream(fileFolder) << "not a folder";
    const auto linkedFile = temp.path() / "linked-file";
    std::filesystem::create_directories(linkedFile);
    // The link points at a file that does not exist; the last checks show nothing was created
    // through it.
    std::filesystem::create_symlink(real / "elsewhere.sqlite", linkedFile / "cloud.sqlite");

    std::vector<std::pair<std::string, std::filesystem::path>> places = {
        {"a symbolic link", linkedFolder},
        {"a regular file", fileFolder},
        {"a file that is a symbolic link", linkedFile},
    };
    // Under root, "/" belongs to the running user, so that case applies only to other users.
    if (::geteuid() != 0) {
        places.emplace_back("another user's folder", "/");
    }
    for (const auto& [what, folder] : places) {
        // A fresh capture per place shows one log line per refusal, even though both the
        // constructor and createZone ran.
        platform::LogCapture log;
        SqliteBackend backend(folder);
        ASSERT_TRUE(backend.refusal()) << what;
        const auto error = createZone(backend);
        ASSERT_TRUE(error) << what;
        EXPECT_EQ(error->code, ErrorCode::internalError) << what;
        // Both the error and the log name the refused folder.
        EXPECT_NE(error->message.find(folder.string()), std::string::npos) << what;
        const auto messages = log.messages();
        ASSERT_EQ(messages.size(), 1U) << what;
        EXPECT_NE(messages.front().find(folder.string()), std::string::npos) << what;
    }
    // Neither the linked folder nor the linked file led to a store inside real.
    EXPECT_FALSE(std::filesystem::exists(real / "cloud.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(real / "elsewhere.sqlite"));
}

TEST(EmbeddedBackendTest, AStoreOfANewerSchemaIsRefused)
{
    qmtest::TempDir temp;
    {
        SqliteBackend backend(temp.path());
        ASSERT_FALSE(createZone(backend));
    }
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((temp.path() / "cloud.sqlite").c_str(), &database), SQLITE_OK);
    // Marks the store with a schema version of 2 through a raw connection, which the backend is
    // expected to take as newer than its own.
    ASSERT_EQ(sqlite3_exec(database, "PRAGMA user_version = 2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(database);

    SqliteBackend newer(temp.path());
    ASSERT_TRUE(newer.refusal());
    EXPECT_NE(newer.refusal()->find("newer"), std::string::npos);
    // The refusal also fails the next operation.
    EXPECT_TRUE(createZone(newer));
}

// The names of the zone's live records, as another caller fetches them.
std::vector<std::string> liveRecordNames(Backend& backend)
{
    // Fetches from the start with no token and keeps only saved records, across every zone and
    // page in order; deletions are skipped.
    const auto result = CloudServer(backend).fetchZoneChanges(kAlice, {{{"DataZone"}, {}}});
    EXPECT_FALSE(result.error);
    std::vector<std::string> names;
    for (const auto& zone : result.zones) {
        for (const auto& page : zone.pages) {
            for (const auto& change : page.changes) {
                if (const auto* record = std::get_if<Record>(&change)) {
                    names.push_back(record->recordID().recordName);
                }
            }
        }
    }
    return names;
}

// A store deleted with its folder, or replaced by another file, under a
// backend in use: the next operation opens the file at the path and works
// on what it holds, where every other process looks, and never into the
// file that is gone.
TEST(EmbeddedBackendTest, AStoreDeletedOrReplacedUnderTheBackendIsOpenedAgain)
{
    struct Case {
        const char* what;
        // Puts a store holding "other" in place, or none.
        bool replaced;
    };
    // Each case gets its own temporary folder and backend.
    for (const auto& testCase : {Case{"deleted with its folder", false}, Case{"replaced", true}}) {
        SCOPED_TRACE(testCase.what);
        qmtest::TempDir temp;
        const auto folder = temp.path() / "cloud";
        SqliteBackend backend(folder);
        ASSERT_FALSE(createZone(backend));
        Record record("Profiles", RecordID{"before", "DataZone"});
        ASSERT_FALSE(CloudServer(backend).modifyRecords(kAlice, {record}, {}).error);

        if (testCase.replaced) {
            const auto elsewhere = temp.path() / "elsewhere";
            {
                SqliteBackend other(elsewhere);
                ASSERT_FALSE(createZone(other));
                Record theirs("Profiles", RecordID{"other", "DataZone"});
                ASSERT_FALSE(CloudServer(other).modifyRecords(kAlice, {theirs}, {}).error);
            }
            // The backend's connection still holds the old file; the rename puts the other store
            // at its path.
            std::filesystem::rename(elsewhere / "cloud.sqlite", folder / "cloud.sqlite");
        } else {
            // The folder goes too, so the reopen must create it again with private modes.
            std::filesystem::remove_all(folder);
        }
        // Captured only now, so the log holds only what the next save did.
        const platform::LogCapture log;

        record.setObject("name", std::string("after"));
        const auto error = CloudServer(backend).modifyRecords(kAlice, {record}, {}).error;

        EXPECT_TRUE(log.contains("The cloud store was deleted or replaced; it is opened again: " +
                                 (folder / "cloud.sqlite").string()));
        if (testCase.replaced) {
            EXPECT_FALSE(error) << error->message;
            // The replacement's own record comes first, then the one this save added to it;
            // "before" was never in that file.
            EXPECT_EQ(liveRecordNames(backend), (std::vector<std::string>{"other", "before"}));
        } else {
            // A new, empty store: the zone is missing, as the sync must learn.
            ASSERT_TRUE(error);
            // The zone lived only in the deleted store, so the one record fails with zoneNotFound.
            EXPECT_EQ(error->partialErrorsByItemID.at(0).error.code, ErrorCode::zoneNotFound);
            EXPECT_EQ(modeOf(folder), 0700U);
            EXPECT_EQ(modeOf(folder / "cloud.sqlite"), 0600U);
            // Once the zone exists in the new store, the same save succeeds.
            ASSERT_FALSE(createZone(backend));
            EXPECT_FALSE(CloudServer(backend).modifyRecords(kAlice, {record}, {}).error);
            EXPECT_EQ(liveRecordNames(backend), std::vector<std::string>{"before"});
        }
        // Another connection sees what this one wrote.
        SqliteBackend fresh(folder);
        // A second backend on the same folder must see what the first wrote after reopening.
        EXPECT_EQ(liveRecordNames(fresh), liveRecordNames(backend));
    }
}

// A save whose pages fit the connection's cache reaches the file only at
// COMMIT: on a full device the commit fails, and the save with it.
TEST(EmbeddedBackendTest, ACommitThatFailsIsAnInternalErrorAndLeavesNoRecord)
{
    qmtest::TempDir temp;
    SqliteBackend backend(temp.path());
    ASSERT_FALSE(createZone(backend));
    Record large("Profiles", RecordID{"large", "DataZone"});
    large.setObject("name", std::string(512 * 1024, 'x'));
    // A missing file counts as size zero, since the WAL file may not exist.
    const auto sizeOf = [](const std::filesystem::path& file) {
        std::error_code missing;
        const auto size = std::filesystem::file_size(file, missing);
        return missing ? std::uintmax_t{0} : size;
    };
    const auto grown =
        std::max(sizeOf(temp.path() / "cloud.sqlite"), sizeOf(temp.path() / "cloud.sqlite-wal"));

    std::optional<Error> error;
    {
        // Caps file growth at 64 KiB over the larger file, well below the 512 KiB the record's
        // name alone needs; the cap ends with the scope.
        const qmtest::ScopedFileSizeLimit fullDevice(grown + 64 * 1024);
        error = CloudServer(backend).modifyRecords(kAlice, {large}, {}).error;
    }

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::internalError);
    EXPECT_NE(error->message.find("the commit failed"), std::string::npos) << error->message;
    // The failed commit left no record behind.
    EXPECT_TRUE(liveRecordNames(backend).empty());
    // The store goes on: the same save succeeds once there is room.
    EXPECT_FALSE(CloudServer(backend).modifyRecords(kAlice, {large}, {}).error);
    EXPECT_EQ(liveRecordNames(backend), std::vector<std::string>{"large"});
}

} // namespace
