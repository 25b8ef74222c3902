#include "storage/FileHandler.h"

#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "storage/FileReplacement.h"

#include <fcntl.h>
#include <system_error>

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kApplicationFolder = "Quillmere";

bool itemExists(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// The folder, made private with the folders from the home down to it; the
// empty path, in which nothing is made, when another user may have changed
// one of them.
fs::path privateFolder(fs::path folder)
{
    const auto refusal = platform::prepareHomeFolder(folder);
    return refusal && refusal->unsafe ? fs::path() : folder;
}

std::optional<fs::path> baseFolder(Location location)
{
    switch (location) {
    case Location::documents:
        return SWFileHandler::documentsDirectory();
    case Location::caches:
        return SWFileHandler::cachesDirectory();
    case Location::applicationSupport:
        return privateFolder(SWFileHandler::applicationSupportDirectory() / kApplicationFolder);
    }
    return std::nullopt;
}

} // namespace

FileHandler::FileHandler(Location location)
    : m_path(baseFolder(location))
{
}

FileHandler::FileHandler(std::string_view name, Location fileLocation)
{
    // The platform's standard directories always exist; here they are made
    // on first use, with the named folder.
    const auto base = baseFolder(fileLocation);
    m_path = base && !base->empty() ? privateFolder(*base / std::string(name)) : fs::path();
}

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

void FileHandler::createFile(std::string_view name)
{
    if (const auto file = fileURL(name)) {
        writeReplacing(*file, {});
    }
}

void FileHandler::removeFile(std::string_view name)
{
    if (const auto file = fileURL(name)) {
        std::error_code ignored;
        fs::remove_all(*file, ignored);
    }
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
