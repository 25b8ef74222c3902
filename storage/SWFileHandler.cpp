/*
 * Every name-based operation goes through `fileURL`, which joins one plain name to the handler's
 * folder. Writes, copies and moves return a `Replacement` outcome, and `replaced` or the static
 * helpers turn it into a bool and a log line. Instance methods report through the virtual
 * `report`, so a subclass can redirect or silence them. Static methods log straight to
 * `fileLog()`. An empty `m_path`, from the default constructor, a missing group container or a
 * refused folder, makes every name-based call fail or find nothing.
 */
#include "storage/SWFileHandler.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "storage/BackupExclusion.h"
#include "storage/FileItems.h"
#include "storage/StorageLog.h"

#include <cerrno>
#include <sys/stat.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

// The cause of the last failed system call.
std::error_code lastError()
{
    // When `errno` is 0 the code falls back to EIO, so a failure never carries a cause that reads
    // as "no error".
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

std::error_code cause(std::errc code)
{
    return std::make_error_code(code);
}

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
    // An integer cast to `Location` outside the three cases, such as `Location(5)`, resolves to
    // the documents directory.
    return platform::StandardDirectory::documents;
}

fs::path locationDirectory(Location location)
{
    return platform::Bundle::containerDirectory(standardDirectory(location));
}

bool isPlainFileName(std::string_view name)
{
    // The two-character view includes the NUL byte; a plain "/\0" literal would stop at the NUL
    // and test only '/'. So "data_tmp" passes, while "a/b", "..", "" and a name with an embedded
    // NUL are rejected.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The folder, made private with the folders from the home down to it. One
// that cannot be made is logged under the initialiser's text and kept; one
// that another user may have changed is logged with the reason and not kept:
// the handler then has no folder, so nothing is written there.
fs::path preparedFolder(fs::path folder, std::string_view failure)
{
    // A refusal is logged under the caller's text. Only an unsafe refusal empties the path; any
    // other refusal keeps the folder, even if it could not be made.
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

// Unlike the named constructors, this one neither prepares nor checks the directory.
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
    // With no container, `m_path` stays empty and the handler behaves as a default-constructed
    // one.
    if (!container) {
        return;
    }
    m_path = preparedFolder(*container / std::string(name), "FileHandler init2 error");
}

std::optional<fs::path> SWFileHandler::fileURL(std::string_view name) const
{
    // This is the single gate for name-based operations: with no folder or a bad name, nothing on
    // disk is touched.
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

// The default ignores the error code, and an empty text logs nothing. Callers that pass `{}`
// therefore signal failure through their return value alone.
void SWFileHandler::report(platform::LogLevel level, std::string_view text,
                           [[maybe_unused]] const std::error_code& failure) const
{
    if (!text.empty()) {
        fileLog().write(level, text);
    }
}

bool SWFileHandler::failed(std::string_view text, const std::error_code& error,
                           platform::LogLevel level) const
{
    report(level, text, error);
    return false;
}

// `obstacleKept` is reported as directory_not_empty and `failed` as io_error. `done` reports
// nothing.
bool SWFileHandler::replaced(Replacement outcome, std::string_view text) const
{
    switch (outcome) {
    case Replacement::done:
        return true;
    case Replacement::obstacleKept:
        return failed(text, cause(std::errc::directory_not_empty));
    case Replacement::failed:
        break;
    }
    return failed(text, cause(std::errc::io_error));
}

std::int64_t SWFileHandler::fileSize(std::string_view name) const
{
    return itemSize(fileURL(name));
}

std::int64_t SWFileHandler::folderSize() const
{
    // With no folder this returns -1 and logs invalid_argument, like a bad file name.
    return itemSize(m_path.empty() ? std::nullopt : std::optional<fs::path>(m_path));
}

std::int64_t SWFileHandler::itemSize(const std::optional<fs::path>& item) const
{
    // `stat` follows symlinks. For a directory, `st_size` is the directory entry's own size, not
    // the total of its contents.
    struct stat attributes {};
    if (!item) {
        failed("FileHandler fileSize error", cause(std::errc::invalid_argument));
        return -1;
    }
    if (::stat(item->c_str(), &attributes) != 0) {
        failed("FileHandler fileSize error", lastError());
        return -1;
    }
    return attributes.st_size;
}

std::string SWFileHandler::getFilePath(std::string_view name) const
{
    const auto file = fileURL(name);
    // The empty string is also returned for a rejected name, so callers cannot tell a bad name
    // from an empty path except by checking for emptiness.
    return file ? file->string() : std::string();
}

bool SWFileHandler::createFile(std::string_view name)
{
    // An empty span gives a zero-length file. The empty text means a failure here is returned but
    // not logged by default.
    return replaced(replaceFile(name, {}), {});
}

bool SWFileHandler::createDirectoryWithName(std::string_view name)
{
    const auto folder = fileURL(name);
    if (!folder) {
        return failed("FileHandler createDirectory error", cause(std::errc::invalid_argument));
    }
    // The cause is taken from `errno` immediately after the call, before any other call can
    // overwrite it.
    if (!platform::createPrivateFolders(*folder)) {
        return failed("FileHandler createDirectory error", lastError());
    }
    return true;
}

Replacement SWFileHandler::replaceFile(std::string_view name, std::span<const std::uint8_t> data)
{
    const auto file = fileURL(name);
    // A rejected name maps to `Replacement::failed` without any filesystem access.
    return file ? writeReplacing(*file, data) : Replacement::failed;
}

bool SWFileHandler::writeToFile(std::string_view name, std::span<const std::uint8_t> data)
{
    // A failed write is passed an empty text, so only the `obstacleKept` case reaches the log
    // through `report`.
    const auto outcome = replaceFile(name, data);
    // Only a file in the way that stays is logged; a failed write is not.
    return replaced(outcome,
                    outcome == Replacement::obstacleKept ? "FileHandler removeFile error" : "");
}

std::optional<ReplacementFile> SWFileHandler::replacementFile(std::string_view name) const
{
    auto file = fileURL(name);
    // The resolved path is moved into the `ReplacementFile`, which then owns the target name until
    // `finishWrite`.
    return file ? std::optional<ReplacementFile>(std::move(*file)) : std::nullopt;
}

bool SWFileHandler::finishWrite(ReplacementFile& file)
{
    // Being static, this logs directly rather than through `report`. Only `done` counts as
    // success.
    const auto outcome = file.replace();
    if (outcome == Replacement::obstacleKept) {
        fileLog().error("FileHandler removeFile error");
    }
    return outcome == Replacement::done;
}

std::optional<Bytes> SWFileHandler::readFromFile(std::string_view name) const
{
    const auto file = fileURL(name);
    // Reads are capped at `kMaxStoreFileSize`. A rejected name yields `nullopt` without reading.
    return file ? platform::readFileContents(*file, platform::kMaxStoreFileSize) : std::nullopt;
}

std::optional<Bytes> SWFileHandler::readFromFilePath(const fs::path& path) const
{
    // The path is used as given, without the folder or the plain-name check.
    return platform::readFileContents(path, platform::kMaxStoreFileSize);
}

bool SWFileHandler::copyFile(std::string_view name, const fs::path& fromPath)
{
    const auto file = fileURL(name);
    // A rejected name is logged with the same copy-error text, as an io_error.
    return replaced(file ? copyReplacing(fromPath, *file) : Replacement::failed,
                    "FileHandler copyFile error");
}

bool SWFileHandler::copyFileUnlessPresent(std::string_view name, const fs::path& fromPath)
{
    const auto file = fileURL(name);
    // The name check and the error mapping match `copyFile`. Only the copy rule for an existing
    // item differs.
    return replaced(file ? copyUnlessPresent(fromPath, *file) : Replacement::failed,
                    "FileHandler copyFile error");
}

bool SWFileHandler::removeFile(std::string_view name)
{
    const auto file = fileURL(name);
    if (!file) {
        return false;
    }
    // A missing item counts as removed, so removing the same name twice succeeds both times.
    if (!itemExists(*file)) {
        return true;
    }
    std::error_code error;
    // `remove_all` also deletes a directory at the name together with its contents.
    fs::remove_all(*file, error);
    // `failed` always returns false, so this expression is true exactly when no error occurred.
    return !error || failed("FileHandler removeFile error", error);
}

bool SWFileHandler::remove()
{
    // Unlike a missing folder, which counts as removed, a handler with no folder cannot remove
    // anything.
    if (m_path.empty()) {
        return false;
    }
    if (!itemExists(m_path)) {
        return true;
    }
    std::error_code error;
    fs::remove_all(m_path, error);
    return !error || failed("FileHandler remove error", error);
}

bool SWFileHandler::addSkipBackupAttibute(std::string_view name)
{
    // A missing item is no failure to log, only to report.
    const auto file = fileURL(name);
    if (!file) {
        // These two failures are reported without text, so by default they are not logged.
        return failed({}, cause(std::errc::invalid_argument));
    }
    if (!itemExists(*file)) {
        return failed({}, cause(std::errc::no_such_file_or_directory));
    }
    // `lastError()` reads the `errno` left by `excludeFromBackup`, so nothing may run between the
    // two calls.
    return excludeFromBackup(*file) ||
           failed("FileHandler addSkipBackupAttribute error", lastError());
}

bool SWFileHandler::archiveValue(std::string_view name, const platform::PlistValue& archive)
{
    // The file exists even when the archive cannot be made, as before any write.
    if (!fileExists(name) && !replaced(replaceFile(name, {}), "FileHandler archiveData error")) {
        return false;
    }
    const auto bytes = archive.toBinary();
    // An archive that cannot be encoded is reported as invalid_argument, and the file is left as
    // it was before this step.
    if (!bytes) {
        return failed("FileHandler archiveData error", cause(std::errc::invalid_argument));
    }
    return replaced(replaceFile(name, *bytes), "FileHandler archiveData error");
}

std::optional<platform::PlistValue> SWFileHandler::unarchiveValue(std::string_view name) const
{
    const auto file = fileURL(name);
    // Archives are read with the `kMaxSmallFileSize` cap, not the store-file cap used by
    // `readFromFile`.
    const auto bytes =
        file ? platform::readFileContents(*file, platform::kMaxSmallFileSize) : std::nullopt;
    return bytes ? platform::PlistValue::fromBinary(*bytes) : std::nullopt;
}

bool SWFileHandler::moveFileFromURL(const fs::path& source, const fs::path& destination)
{
    // Any outcome other than `done`, including `obstacleKept`, logs the same single line.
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
    // Only `obstacleKept` is logged here; a plain `failed` write returns false silently.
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
    // The stream comes from `openRegularFileStream`. An empty result is logged and then returned
    // to the caller unchanged.
    auto stream = platform::openRegularFileStream(url);
    if (!stream) {
        fileLog().error("FileHandler fileHandleForReadingURL error");
    }
    return stream;
}

// These three return container directories without creating or checking them.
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
