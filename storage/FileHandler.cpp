#include "storage/FileHandler.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/MimeTypes.h"
#include "platform/Paths.h"
#include "storage/BackupExclusion.h"
#include "storage/FileCompression.h"
#include "storage/FileItems.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kApplicationFolder = "Quillmere";

// The base folder of a location; none for another code.
std::optional<fs::path> baseFolder(Location location)
{
    switch (location) {
    case Location::documents:
        return FileHandler::applicationDocumentsDirectory();
    case Location::caches:
        return FileHandler::applicationCachesDirectory();
    case Location::applicationSupport:
        return FileHandler::applicationApplicationSupportDirectory();
    }
    return std::nullopt;
}

std::error_code lastError()
{
    return std::error_code(errno, std::generic_category());
}

} // namespace

FileHandler::FileHandler(Location location)
    : m_path(baseFolder(location))
{
}

FileHandler::FileHandler(std::string_view name, Location fileLocation)
    : m_path(getDirectoryPath(name, fileLocation))
{
}

FileHandler::FileHandler(std::string_view name, std::string_view groupName)
    : m_path(getDirectoryPathGroup(name, groupName))
{
}

fs::path FileHandler::applicationDocumentsDirectory()
{
    return SWFileHandler::documentsDirectory();
}

fs::path FileHandler::applicationCachesDirectory()
{
    return SWFileHandler::cachesDirectory();
}

fs::path FileHandler::applicationApplicationSupportDirectory()
{
    fs::path folder = SWFileHandler::applicationSupportDirectory() / kApplicationFolder;
    const auto refusal = platform::prepareHomeFolder(folder);
    return refusal && refusal->unsafe ? fs::path() : folder;
}

fs::path FileHandler::getDirectoryPath(std::string_view name, Location fileLocation) const
{
    return namedFolder(baseFolder(fileLocation).value_or(fs::path()), name);
}

fs::path FileHandler::getDirectoryPathGroup(std::string_view name, std::string_view groupName) const
{
    return namedFolder(platform::groupContainer(groupName).value_or(fs::path()), name);
}

fs::path FileHandler::namedFolder(const fs::path& base, std::string_view name) const
{
    // The same plain-name rule as for files: nothing outside the base.
    SWFileHandler parent;
    parent.setPath(base);
    const fs::path folder = parent.getFilePath(name);
    if (folder.empty()) {
        logError(std::make_error_code(std::errc::invalid_argument));
        return folder;
    }
    // The platform's standard directories and group containers always
    // exist; here they are made on first use, with the named folder.
    const auto refusal = platform::prepareHomeFolder(folder);
    if (!refusal) {
        return folder;
    }
    logError(
        std::make_error_code(refusal->unsafe ? std::errc::permission_denied : std::errc::io_error));
    return refusal->unsafe ? fs::path() : folder;
}

void FileHandler::logError([[maybe_unused]] const std::error_code& error) const {}

std::optional<fs::path> FileHandler::fileURL(std::string_view name) const
{
    if (!m_path) {
        return std::nullopt;
    }
    // The same plain-name rule as SWFileHandler; empty for no file.
    SWFileHandler folder;
    folder.setPath(*m_path);
    const std::string file = folder.getFilePath(name);
    return file.empty() ? std::nullopt : std::optional<fs::path>(file);
}

bool FileHandler::replaced(Replacement outcome) const
{
    switch (outcome) {
    case Replacement::done:
        return true;
    case Replacement::obstacleKept:
        logError(std::make_error_code(std::errc::directory_not_empty));
        return false;
    case Replacement::failed:
        logError(std::make_error_code(std::errc::io_error));
        return false;
    }
    return false;
}

std::string FileHandler::getFilePath(std::string_view name) const
{
    const auto file = fileURL(name);
    return file ? file->string() : std::string();
}

bool FileHandler::fileExists(std::string_view name) const
{
    const auto file = fileURL(name);
    return file && itemExists(*file);
}

std::uint64_t FileHandler::fileSize(std::optional<std::string_view> name) const
{
    const auto item = name ? fileURL(*name) : m_path;
    struct stat attributes {};
    if (!item || ::stat(item->c_str(), &attributes) != 0) {
        logError(lastError());
        return 0;
    }
    return static_cast<std::uint64_t>(attributes.st_size);
}

std::optional<std::string> FileHandler::fileMIMEType(std::string_view name) const
{
    return platform::mimeTypeForFileName(name);
}

bool FileHandler::createFile(std::string_view name)
{
    const auto file = fileURL(name);
    return replaced(file ? writeReplacing(*file, {}) : Replacement::failed);
}

bool FileHandler::createDirectory(std::string_view name)
{
    const auto folder = fileURL(name);
    if (!folder) {
        logError(std::make_error_code(std::errc::invalid_argument));
        return false;
    }
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
        logError(lastError());
        return false;
    }
    std::error_code error;
    if (!fs::is_directory(*folder, error)) {
        logError(std::make_error_code(std::errc::not_a_directory));
        return false;
    }
    return true;
}

bool FileHandler::removeFile(std::string_view name)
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
        logError(error);
        return false;
    }
    return true;
}

bool FileHandler::remove()
{
    if (!m_path || !itemExists(*m_path)) {
        return true;
    }
    std::error_code error;
    fs::remove_all(*m_path, error);
    if (error) {
        logError(error);
        return false;
    }
    return true;
}

bool FileHandler::writeToFile(std::string_view name, std::span<const std::uint8_t> data)
{
    const auto file = fileURL(name);
    return replaced(file ? writeReplacing(*file, data) : Replacement::failed);
}

bool FileHandler::writeToURL(std::string_view name, std::span<const std::uint8_t> data)
{
    return writeToFile(name, data);
}

std::optional<Bytes> FileHandler::readFromFile(std::string_view name) const
{
    const auto file = fileURL(name);
    return file ? readFromFilePath(*file) : std::nullopt;
}

std::optional<Bytes> FileHandler::readFromFilePath(const fs::path& path) const
{
    return readFromURL(path);
}

bool FileHandler::copyFile(std::string_view name, const fs::path& fromPath)
{
    const auto file = fileURL(name);
    return replaced(file ? copyReplacing(fromPath, *file) : Replacement::failed);
}

bool FileHandler::archiveValue(std::string_view name, const platform::PlistValue& archive)
{
    if (!fileExists(name) && !createFile(name)) {
        return false;
    }
    const auto bytes = archive.toBinary();
    if (!bytes) {
        logError(std::make_error_code(std::errc::invalid_argument));
        return false;
    }
    return writeToFile(name, *bytes);
}

std::optional<platform::PlistValue> FileHandler::unarchiveValue(std::string_view name) const
{
    const auto file = fileURL(name);
    const auto bytes =
        file ? platform::readFileContents(*file, platform::kMaxSmallFileSize) : std::nullopt;
    return bytes ? platform::PlistValue::fromBinary(*bytes) : std::nullopt;
}

bool FileHandler::addSkipBackupAttributeToPath(std::string_view name)
{
    const auto file = fileURL(name);
    if (!file || !excludeFromBackup(*file)) {
        logError(file ? lastError() : std::make_error_code(std::errc::invalid_argument));
        return false;
    }
    return true;
}

bool FileHandler::compressionEncodeFile(std::string_view source, std::string_view destination,
                                        std::int32_t compression)
{
    const auto input = readFromFile(source);
    const auto output = input ? compressedBytes(*input, compression) : std::nullopt;
    if (!output || output->empty()) {
        logError(std::make_error_code(std::errc::invalid_argument));
        return false;
    }
    return writeToFile(destination, *output);
}

bool FileHandler::compressionDecodeFile(std::string_view source, std::string_view destination,
                                        std::int32_t compression)
{
    const auto input = readFromFile(source);
    const auto output =
        input ? decompressedBytes(*input, compression, platform::kMaxStoreFileSize) : std::nullopt;
    if (!output || output->empty()) {
        logError(std::make_error_code(std::errc::invalid_argument));
        return false;
    }
    return writeToFile(destination, *output);
}

bool FileHandler::decodeRulesFile()
{
    const auto packed =
        readFromURL(platform::Bundle::resourceDirectory() / std::string(kRulesResource));
    if (!packed || !writeToFile(kPackedRulesFile, *packed)) {
        return false;
    }
    const bool unpacked = compressionDecodeFile(kPackedRulesFile, kRulesFile, kCompressionLZFSE);
    // A packed copy left behind is logged and replaced by the next unpacking.
    static_cast<void>(removeFile(kPackedRulesFile));
    return unpacked;
}

bool FileHandler::moveFileFromURL(const fs::path& source, const fs::path& destination)
{
    return moveReplacing(source, destination) == Replacement::done;
}

bool FileHandler::copyFileFromURL(const fs::path& source, const fs::path& destination)
{
    return copyReplacing(source, destination) == Replacement::done;
}

std::optional<Bytes> FileHandler::readFromURL(const fs::path& url)
{
    return platform::readFileContents(url, platform::kMaxStoreFileSize);
}

std::optional<std::ifstream> FileHandler::fileHandleForReadingURL(const fs::path& url)
{
    return platform::openRegularFileStream(url);
}

std::optional<platform::FileDescriptor>
FileHandler::fileDescriptorForReadingURL(const fs::path& url)
{
    platform::FileDescriptor descriptor(
        ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!descriptor.valid()) {
        return std::nullopt;
    }
    return descriptor;
}

bool FileHandler::writeToURL(const fs::path& url, std::span<const std::uint8_t> data,
                             [[maybe_unused]] bool extensionHidden)
{
    return platform::replaceFileContents(url, data);
}

} // namespace qm
