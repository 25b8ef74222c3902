#include "storage/SWFileHandler.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "storage/BackupExclusion.h"
#include "storage/FileItems.h"
#include "storage/StorageLog.h"

#include <sys/stat.h>
#include <system_error>

namespace qm {
namespace {

namespace fs = std::filesystem;

platform::StandardDirectory standardDirectory(Location location)
{
    switch (location) {
    case Location::documents:
        return platform::StandardDirectory::documents;
    case Location::caches:
        return platform::StandardDirectory::caches;
    case Location::applicationSupport:
        return platform::StandardDirectory::applicationSupport;
    }
    return platform::StandardDirectory::documents;
}

fs::path locationDirectory(Location location)
{
    return platform::Bundle::containerDirectory(standardDirectory(location));
}

bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The folder, made private with the folders from the home down to it. One
// that cannot be made is logged under the initialiser's text and kept; one
// that another user may have changed is logged with the reason and not kept:
// the handler then has no folder, so nothing is written there.
fs::path preparedFolder(fs::path folder, std::string_view failure)
{
    if (const auto refusal = platform::prepareHomeFolder(folder)) {
        fileLog().error(std::string(failure));
        if (refusal->unsafe) {
            fileLog().error("FileHandler refused " + refusal->reason);
            return {};
        }
    }
    platform::removeStaleTemporaries(folder);
    return folder;
}

} // namespace

SWFileHandler::SWFileHandler(Location location)
    : m_path(locationDirectory(location))
{
}

SWFileHandler::SWFileHandler(std::string_view name, Location fileLocation)
    : m_path(preparedFolder(locationDirectory(fileLocation) / std::string(name),
                            "FileHandler init error"))
{
}

SWFileHandler::SWFileHandler(std::string_view name, std::string_view groupName)
{
    const auto container = platform::groupContainer(groupName);
    if (!container) {
        return;
    }
    m_path = preparedFolder(*container / std::string(name), "FileHandler init2 error");
}

std::optional<fs::path> SWFileHandler::fileURL(std::string_view name) const
{
    if (m_path.empty() || !isPlainFileName(name)) {
        return std::nullopt;
    }
    return m_path / std::string(name);
}

bool SWFileHandler::fileExists(std::string_view name) const
{
    const auto file = fileURL(name);
    return file && itemExists(*file);
}

std::int64_t SWFileHandler::fileSize(std::string_view name) const
{
    const auto file = fileURL(name);
    struct stat attributes {};
    if (!file || ::stat(file->c_str(), &attributes) != 0) {
        fileLog().error("FileHandler fileSize error");
        return -1;
    }
    return attributes.st_size;
}

std::string SWFileHandler::getFilePath(std::string_view name) const
{
    const auto file = fileURL(name);
    return file ? file->string() : std::string();
}

bool SWFileHandler::createFile(std::string_view name)
{
    return replaceFile(name, {}) == Replacement::done;
}

bool SWFileHandler::createDirectoryWithName(std::string_view name)
{
    const auto folder = fileURL(name);
    if (!folder || !platform::createPrivateFolders(*folder)) {
        fileLog().error("FileHandler createDirectory error");
        return false;
    }
    return true;
}

Replacement SWFileHandler::replaceFile(std::string_view name, std::span<const std::uint8_t> data)
{
    const auto file = fileURL(name);
    return file ? writeReplacing(*file, data) : Replacement::failed;
}

bool SWFileHandler::writeToFile(std::string_view name, std::span<const std::uint8_t> data)
{
    auto file = replacementFile(name);
    if (!file) {
        return false;
    }
    file->append(data);
    return finishWrite(*file);
}

std::optional<ReplacementFile> SWFileHandler::replacementFile(std::string_view name) const
{
    auto file = fileURL(name);
    return file ? std::optional<ReplacementFile>(std::move(*file)) : std::nullopt;
}

bool SWFileHandler::finishWrite(ReplacementFile& file)
{
    const auto outcome = file.replace();
    if (outcome == Replacement::obstacleKept) {
        fileLog().error("FileHandler removeFile error");
    }
    return outcome == Replacement::done;
}

std::optional<Bytes> SWFileHandler::readFromFile(std::string_view name) const
{
    const auto file = fileURL(name);
    return file ? platform::readFileContents(*file, platform::kMaxStoreFileSize) : std::nullopt;
}

std::optional<Bytes> SWFileHandler::readFromFilePath(const fs::path& path) const
{
    return platform::readFileContents(path, platform::kMaxStoreFileSize);
}

bool SWFileHandler::copyFile(std::string_view name, const fs::path& fromPath)
{
    const auto file = fileURL(name);
    if (!file || copyReplacing(fromPath, *file) != Replacement::done) {
        fileLog().error("FileHandler copyFile error");
        return false;
    }
    return true;
}

bool SWFileHandler::copyFileUnlessPresent(std::string_view name, const fs::path& fromPath)
{
    const auto file = fileURL(name);
    if (!file || copyUnlessPresent(fromPath, *file) != Replacement::done) {
        fileLog().error("FileHandler copyFile error");
        return false;
    }
    return true;
}

bool SWFileHandler::removeFile(std::string_view name)
{
    const auto file = fileURL(name);
    if (!file) {
        return false;
    }
    if (!itemExists(*file)) {
        return true;
    }
    std::error_code error;
    fs::remove_all(*file, error);
    if (error) {
        fileLog().error("FileHandler removeFile error");
        return false;
    }
    return true;
}

bool SWFileHandler::remove()
{
    if (m_path.empty()) {
        return false;
    }
    if (!itemExists(m_path)) {
        return true;
    }
    std::error_code error;
    fs::remove_all(m_path, error);
    if (error) {
        fileLog().error("FileHandler remove error");
        return false;
    }
    return true;
}

bool SWFileHandler::addSkipBackupAttibute(std::string_view name)
{
    const auto file = fileURL(name);
    if (!file || !itemExists(*file)) {
        return false;
    }
    if (!excludeFromBackup(*file)) {
        fileLog().error("FileHandler addSkipBackupAttribute error");
        return false;
    }
    return true;
}

bool SWFileHandler::archiveValue(std::string_view name, const platform::PlistValue& archive)
{
    // The file exists even when the archive cannot be made, as before any write.
    if (!fileExists(name) && !createFile(name)) {
        fileLog().error("FileHandler archiveData error");
        return false;
    }
    const auto bytes = archive.toBinary();
    if (!bytes || replaceFile(name, *bytes) != Replacement::done) {
        fileLog().error("FileHandler archiveData error");
        return false;
    }
    return true;
}

std::optional<platform::PlistValue> SWFileHandler::unarchiveValue(std::string_view name) const
{
    const auto file = fileURL(name);
    const auto bytes =
        file ? platform::readFileContents(*file, platform::kMaxSmallFileSize) : std::nullopt;
    return bytes ? platform::PlistValue::fromBinary(*bytes) : std::nullopt;
}

bool SWFileHandler::moveFileFromURL(const fs::path& source, const fs::path& destination)
{
    if (moveReplacing(source, destination) != Replacement::done) {
        fileLog().error("FileHandler moveFileFromURL error");
        return false;
    }
    return true;
}

bool SWFileHandler::copyFileFromURL(const fs::path& source, const fs::path& destination)
{
    if (copyReplacing(source, destination) != Replacement::done) {
        fileLog().error("FileHandler copyFileFromURL error");
        return false;
    }
    return true;
}

bool SWFileHandler::writeToURL(const fs::path& url, std::span<const std::uint8_t> data)
{
    const auto outcome = writeReplacing(url, data);
    if (outcome == Replacement::obstacleKept) {
        fileLog().error("FileHandler writeToURL error");
    }
    return outcome == Replacement::done;
}

std::optional<Bytes> SWFileHandler::readFromURL(const fs::path& url)
{
    return platform::readFileContents(url, platform::kMaxStoreFileSize);
}

std::optional<std::ifstream> SWFileHandler::fileHandleForReadingURL(const fs::path& url)
{
    auto stream = platform::openRegularFileStream(url);
    if (!stream) {
        fileLog().error("FileHandler fileHandleForReadingURL error");
    }
    return stream;
}

fs::path SWFileHandler::documentsDirectory()
{
    return locationDirectory(Location::documents);
}

fs::path SWFileHandler::cachesDirectory()
{
    return locationDirectory(Location::caches);
}

fs::path SWFileHandler::applicationSupportDirectory()
{
    return locationDirectory(Location::applicationSupport);
}

} // namespace qm
