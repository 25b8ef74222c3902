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

void SWDatabase::backupDatabase()
{
    auto backup = backupFolder();
    const auto source = m_fileHandler->getFilePath(m_fileName);
    const auto destination = backup.getFilePath(m_fileName);
    databaseLog().debug("Backing up " + m_fileName + " database from " + source + " to file://" +
                        destination + " ...");
    // The previous copy is replaced only by a finished one, and never from a
    // "data_tmp" left by an earlier run.
    backup.removeFile(kTemporaryCopy);
    // A failed copy is logged by the handler; the encoding then finds no
    // source, says so and keeps the previous backup.
    static_cast<void>(backup.copyFile(kTemporaryCopy, source));
    const bool packed = backup.compressionEncodeFile(kTemporaryCopy, m_fileName, kCompressionLZFSE);
    backup.removeFile(kTemporaryCopy);
    if (packed) {
        databaseLog().debug("Backup completed");
    }
}

void SWDatabase::restoreDatabase(bool fromBackup)
{
    databaseLog().debug("Restoring " + m_fileName + " database ...");
    closeDatabase();
    if (!fromBackup) {
        m_fileHandler->removeFile(m_fileName);
        connect();
        return;
    }
    auto backup = backupFolder();
    databaseLog().debug("Adding " + m_fileName + " database from backup ...");
    // Only a copy unpacked now may replace the store file; without one the file stays.
    backup.removeFile(kTemporaryCopy);
    if (backup.compressionDecodeFile(m_fileName, kTemporaryCopy, kCompressionLZFSE) &&
        !m_fileHandler->copyFile(m_fileName, backup.getFilePath(kTemporaryCopy))) {
        databaseLog().error("Database " + m_fileName + " not restored from the backup");
    }
    backup.removeFile(kTemporaryCopy);
}

void SWDatabase::removeBackup()
{
    backupFolder().remove();
    databaseLog().debug("Backup removed");
}

} // namespace qm
