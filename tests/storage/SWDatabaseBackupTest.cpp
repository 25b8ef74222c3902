/*
 * Tests the backup, restore and removal of a store kept as the file "data" with two tables.
 * backupDatabase writes an LZFSE-packed copy of the store file to Backup/data, and the next backup
 * replaces it. restoreDatabase(true) unpacks that copy over the store file and leaves the store
 * closed, while restoreDatabase(false) rebuilds the store from its template. removeBackup deletes
 * the whole Backup folder. The fixture gives each test a scoped home, the store and a handler for
 * the Backup folder, and LogCapture records the messages each step must produce.
 */
#include "StorageTestSupport.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/compression/Lzfse.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

// m_home is declared first, so it is built before m_store and m_backup and destroyed after them.
class SWDatabaseBackupTest : public testing::Test {
protected:
    fs::path backupFolder() const { return m_backup.path(); }
    fs::path backupCopy() const { return m_backup.path() / "data"; }

    // The backup copy unpacked; nothing when it is missing or damaged.
    std::optional<qm::Bytes> unpackedBackup() const
    {
        const auto packed = platform::readFileContents(backupCopy(), platform::kMaxStoreFileSize);
        return packed ? platform::lzfseDecode(*packed) : std::nullopt;
    }
    // The raw store bytes, compared with unpackedBackup(), so equality shows the backup is a
    // byte-for-byte copy.
    std::optional<qm::Bytes> storeFile() const
    {
        return platform::readFileContents(m_store.path(), platform::kMaxStoreFileSize);
    }
    std::optional<std::int64_t> profiles()
    {
        return m_store.integer("SELECT COUNT(*) FROM BlockerProfiles");
    }
    void addProfile(const std::string& name)
    {
        // A fatal assertion in a helper only returns from the helper; the calling test keeps
        // running.
        ASSERT_TRUE(m_store.run("INSERT INTO BlockerProfiles (name) VALUES ('" + name + "')"));
    }

    qmtest::ScopedHome m_home;
    qmtest::TestStore m_store{"data", {"BlockerProfiles", "CustomRules"}};
    qm::SWFileHandler m_backup{"Backup", qm::Location::documents};
};

// Two backups leave a single entry, and after each one the unpacked copy matches the store as it
// stood at that time.
TEST_F(SWDatabaseBackupTest, BackupIsAPackedCopyThatTheNextOneReplaces)
{
    addProfile("first");
    platform::LogCapture log;

    EXPECT_TRUE(m_store.backupDatabase());
    EXPECT_EQ(unpackedBackup(), storeFile());
    const auto messages = log.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Backing up data database from " + m_store.path().string() +
                                    " to file://" + backupCopy().string() + " ...");
    EXPECT_EQ(messages.back(), "Backup completed");

    addProfile("second");
    EXPECT_TRUE(m_store.backupDatabase());
    EXPECT_EQ(unpackedBackup(), storeFile());
    // Only "data" remains, so the replacement leaves no temporary file beside it.
    EXPECT_EQ(qmtest::folderNames(backupFolder()), Messages{"data"});
}

// Two backups fail, one on a store file that will not encode and one on a missing store file;
// neither touches the copy made before them.
TEST_F(SWDatabaseBackupTest, FailedBackupKeepsThePreviousCopy)
{
    addProfile("saved");
    ASSERT_TRUE(m_store.backupDatabase());
    const auto previous = unpackedBackup();
    ASSERT_TRUE(previous);
    platform::LogCapture log;

    ASSERT_TRUE(qm::SWFileHandler::writeToURL(m_store.path(), qmtest::randomBytes(64 * 1024)));
    EXPECT_FALSE(m_store.backupDatabase());
    qmtest::writeFile(backupFolder() / "data_tmp", "left by an earlier run");
    fs::remove(m_store.path());
    EXPECT_FALSE(m_store.backupDatabase());

    EXPECT_EQ(unpackedBackup(), previous);
    EXPECT_EQ(qmtest::folderNames(backupFolder()), Messages{"data"});
    EXPECT_EQ(log.count("FileHandler compressionEncodefile encoding failed size is 0"), 1u);
    EXPECT_EQ(log.count("FileHandler copyFile error"), 1u);
    EXPECT_FALSE(log.contains("Backup completed"));
}

// With no backup, restoring rebuilds from the template, so the "lost" row is gone.
TEST_F(SWDatabaseBackupTest, RestoreWithoutTheBackupIsARebuildFromTheTemplate)
{
    addProfile("lost");
    platform::LogCapture log;

    EXPECT_TRUE(m_store.restoreDatabase(false));

    EXPECT_EQ(log.messages(),
              (Messages{"Restoring data database ...", "Adding data database ..."}));
    EXPECT_EQ(profiles(), 0);
}

// The copy holds only "saved", so the restore drops "later"; the logged original size is the
// unpacked length of the copy.
TEST_F(SWDatabaseBackupTest, RestoreFromTheBackupPutsTheCopyInPlaceAndLeavesTheStoreClosed)
{
    addProfile("saved");
    ASSERT_TRUE(m_store.backupDatabase());
    const auto saved = storeFile();
    addProfile("later");
    platform::LogCapture log;

    EXPECT_TRUE(m_store.restoreDatabase(true));

    EXPECT_EQ(m_store.connection(), nullptr);
    EXPECT_EQ(storeFile(), saved);
    EXPECT_EQ(log.messages(),
              (Messages{"Restoring data database ...", "Adding data database from backup ...",
                        "Original size: " + std::to_string(saved->size())}));
    EXPECT_EQ(qmtest::folderNames(backupFolder()), Messages{"data"});
    // The store stays closed until it is connected again.
    m_store.connect();
    EXPECT_EQ(profiles(), 1);
}

// With no backup file, decoding fails, the store file keeps its bytes and its row stays readable.
TEST_F(SWDatabaseBackupTest, RestoreFromAMissingBackupKeepsTheStoreFile)
{
    addProfile("current");
    const auto current = storeFile();
    qmtest::writeFile(backupFolder() / "data_tmp", "a stale copy of an earlier restore");
    platform::LogCapture log;

    EXPECT_FALSE(m_store.restoreDatabase(true));

    EXPECT_EQ(log.messages(),
              (Messages{"Restoring data database ...", "Adding data database from backup ...",
                        "FileHandler compressionDecodeFile invalid source data"}));
    EXPECT_EQ(storeFile(), current);
    m_store.connect();
    EXPECT_EQ(profiles(), 1);
}

// Removal deletes the folder itself, not just the file inside it.
TEST_F(SWDatabaseBackupTest, RemoveBackupTakesTheFolder)
{
    ASSERT_TRUE(m_store.backupDatabase());
    platform::LogCapture log;

    EXPECT_TRUE(m_store.removeBackup());

    EXPECT_FALSE(fs::exists(backupFolder()));
    EXPECT_EQ(log.messages(), Messages{"Backup removed"});
}

} // namespace
