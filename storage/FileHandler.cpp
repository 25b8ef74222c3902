/*
 * Adapts the private SWFileHandler base to this application's folders. A FileLocation code becomes
 * a base folder through baseFolder. A named folder is checked with SWFileHandler's plain-name rule
 * and then prepared with platform::prepareHomeFolder. m_hasPath separates "no folder" from a
 * folder that is the empty path. Failures reach the virtual logError hook, including those from
 * SWFileHandler through the report override. The URL methods hand off to platform helpers.
 */
#include "storage/FileHandler.h"

#include "platform/FileContents.h"
#include "platform/MimeTypes.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kApplicationFolder = "Quillmere";

// The base folder of a code; none for another code.
std::optional<fs::path> baseFolder(FileLocation location)
{
    // With no default case, a value cast from another int falls out of the switch and gives
    // nothing.
    switch (location) {
    case FileLocation::documents:
        return FileHandler::applicationDocumentsDirectory();
    case FileLocation::caches:
        return FileHandler::applicationCachesDirectory();
    case FileLocation::applicationFolder:
        return FileHandler::applicationApplicationSupportDirectory();
    }
    return std::nullopt;
}

} // namespace

FileHandler::FileHandler(FileLocation location)
{
    // A code without a base folder leaves m_hasPath false, so path() answers nothing.
    setPath(baseFolder(location));
}

FileHandler::FileHandler(std::string_view name, FileLocation fileLocation)
{
    setPath(getDirectoryPath(name, fileLocation));
}

FileHandler::FileHandler(std::string_view name, std::string_view groupName)
{
    setPath(getDirectoryPathGroup(name, groupName));
}

std::optional<fs::path> FileHandler::path() const
{
    // SWFileHandler always holds some path; the flag tells a missing folder from a refused named
    // folder, which is the empty path.
    return m_hasPath ? std::optional<fs::path>(SWFileHandler::path()) : std::nullopt;
}

void FileHandler::setPath(std::optional<fs::path> path)
{
    m_hasPath = path.has_value();
    // With no folder, the base still gets a path: the empty one.
    SWFileHandler::setPath(std::move(path).value_or(fs::path()));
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
    // Only an unsafe refusal empties the path; a refusal for another reason still returns the
    // folder.
    return refusal && refusal->unsafe ? fs::path() : folder;
}

fs::path FileHandler::getDirectoryPath(std::string_view name, FileLocation fileLocation) const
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
    // A scratch handler set to the base applies the plain-name check; a name that is not one plain
    // component gives the empty path.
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
    // For example, a folder that could not be made logs io_error and keeps its path; one refused
    // as unsafe logs permission_denied and becomes the empty path.
    return refusal->unsafe ? fs::path() : folder;
}

// The base hook ignores the error; subclasses may override it, but calls made during construction
// reach this one.
void FileHandler::logError([[maybe_unused]] const std::error_code& error) const {}

void FileHandler::report([[maybe_unused]] platform::LogLevel level,
                         [[maybe_unused]] std::string_view text,
                         const std::error_code& failure) const
{
    // Only failures with an error code reach the hook; the level and text are dropped.
    if (failure) {
        logError(failure);
    }
}

std::uint64_t FileHandler::fileSize(std::optional<std::string_view> name) const
{
    const std::int64_t size = name ? SWFileHandler::fileSize(*name) : folderSize();
    // A negative size, which SWFileHandler gives on failure, becomes 0.
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

std::optional<std::string> FileHandler::fileMIMEType(std::string_view name) const
{
    return platform::mimeTypeForFileName(name);
}

bool FileHandler::createDirectory(std::string_view name)
{
    const std::string folder = getFilePath(name);
    if (folder.empty()) {
        logError(std::make_error_code(std::errc::invalid_argument));
        return false;
    }
    // EEXIST passes because the existing item may already be the folder; the check below rejects a
    // file of that name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        logError(std::error_code(errno, std::generic_category()));
        return false;
    }
    std::error_code error;
    // The error is not read: an item that cannot be inspected counts as not a directory.
    if (!fs::is_directory(folder, error)) {
        logError(std::make_error_code(std::errc::not_a_directory));
        return false;
    }
    return true;
}

bool FileHandler::remove()
{
    // With the empty path there is nothing to remove, so it counts as gone without calling the
    // base.
    return SWFileHandler::path().empty() || SWFileHandler::remove();
}

bool FileHandler::writeToURL(std::string_view name, std::span<const std::uint8_t> data)
{
    return writeToFile(name, data);
}

bool FileHandler::addSkipBackupAttributeToPath(std::string_view name)
{
    return addSkipBackupAttibute(name);
}

bool FileHandler::moveFileFromURL(const fs::path& source, const fs::path& destination)
{
    // Only Replacement::done counts; every other outcome is false.
    return moveReplacing(source, destination) == Replacement::done;
}

bool FileHandler::copyFileFromURL(const fs::path& source, const fs::path& destination)
{
    return copyReplacing(source, destination) == Replacement::done;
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
    // extensionHidden has no effect here; the write goes entirely through replaceFileContents.
    return platform::replaceFileContents(url, data);
}

} // namespace qm
