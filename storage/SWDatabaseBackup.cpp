// The compressed backup copies of SWDatabase store files in Documents/Backup.

#include "storage/SWDatabase.h"
#include "storage/StorageLog.h"

namespace qm {
namespace {

constexpr std::string_view kBackupFolder = "Backup";
constexpr std::string_view kTemporaryCopy = "data_tmp";

SWFileHandler backupFolder()
{
    return SWFileHandler(kBackupFolder, Location::documents);
}

} // namespace

bool SWDatabase::backupDatabase()
{
    auto backup = backupFolder();
    const auto source = m_fileHandler->getFilePath(m_fileName);
    const auto destination = backup.getFilePath(m_fileName);
    databaseLog().debug("Backing up " + m_fileName + " database from " + source + " to file://" +
                        destination + " ...");
    // The previous copy is replaced only by a finished one, and never from a
    // "data_tmp" left by an earlier run.
    if (!backup.removeFile(kTemporaryCopy) || !backup.copyFile(kTemporaryCopy, source)) {
        return false;
    }
    const bool packed = backup.compressionEncodeFile(kTemporaryCopy, m_fileName, kCompressionLZFSE);
    // A copy left behind (logged) is removed before the next backup uses the name.
    static_cast<void>(backup.removeFile(kTemporaryCopy));
    if (packed) {
        databaseLog().debug("Backup completed");
    }
    return packed;
}

bool SWDatabase::restoreDatabase(bool fromBackup)
{
    databaseLog().debug("Restoring " + m_fileName + " database ...");
    closeDatabase();
    if (!fromBackup) {
        // A file that cannot be removed (logged) is opened again as it is.
        const bool removed = m_fileHandler->removeFile(m_fileName);
        connect();
        return removed;
    }
    auto backup = backupFolder();
    databaseLog().debug("Adding " + m_fileName + " database from backup ...");
    // Only a copy unpacked now may replace the store file; without one the file stays.
    if (!backup.removeFile(kTemporaryCopy) ||
        !backup.compressionDecodeFile(m_fileName, kTemporaryCopy, kCompressionLZFSE)) {
        return false;
    }
    const bool restored = m_fileHandler->copyFile(m_fileName, backup.getFilePath(kTemporaryCopy));
    if (!restored) {
        databaseLog().error("Database " + m_fileName + " not restored from the backup");
    }
    // A copy left behind (logged) is removed before the next restore uses the name.
    static_cast<void>(backup.removeFile(kTemporaryCopy));
    return restored;
}

bool SWDatabase::removeBackup()
{
    if (!backupFolder().remove()) {
        return false;
    }
    databaseLog().debug("Backup removed");
    return true;
}

} // namespace qm
