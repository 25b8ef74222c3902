#pragma once

#include "platform/FileDescriptor.h"
#include "storage/SWFileHandler.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

// The main application's small file service: one handler stands for one
// folder, and its operations take a plain file name inside it (one path
// component; anything else names no file). Unlike SWFileHandler it logs
// nothing; outcomes show only in the results. Its base folders are those of
// SWFileHandler's locations, except that Application Support stands for the
// application's own folder in it, "Quillmere", created (private) when it is
// looked up; any other value names none.
class FileHandler {
public:
    // The base folder itself; no folder for another code.
    explicit FileHandler(Location location);
    // The folder `name` inside the base folder, created with mode 0700 (the
    // base folder too) when it is not there. For another code, or when a
    // folder from the home down to it is refused as another user's place
    // (platform::prepareHomeFolder), the folder is the empty path, in which
    // nothing exists and nothing is made.
    FileHandler(std::string_view name, Location fileLocation);

    const std::optional<std::filesystem::path>& path() const { return m_path; }
    void setPath(std::optional<std::filesystem::path> path) { m_path = std::move(path); }

    // The full path of the name, whether or not it exists; empty when the
    // handler has no folder or the name is not a plain file name.
    std::string getFilePath(std::string_view name) const;
    bool fileExists(std::string_view name) const;
    // An empty file at the name; an existing file is emptied.
    void createFile(std::string_view name);
    // Removes the item at the name when there is one.
    void removeFile(std::string_view name);

    // A stream reading the file; nothing when it cannot be opened or is not a
    // regular file (a FIFO is refused at once, without waiting for a writer).
    static std::optional<std::ifstream> fileHandleForReadingURL(const std::filesystem::path& url);
    // A descriptor reading the item at offset 0, for handing to another
    // process; nothing when it cannot be opened. Opened without waiting, so
    // that a FIFO without a writer does not block the caller.
    static std::optional<platform::FileDescriptor>
    fileDescriptorForReadingURL(const std::filesystem::path& url);
    // Puts the data at the path through a temporary file and a rename, so a
    // failure keeps the old file and leaves no temporary one. A folder at the
    // path is never removed: the write fails. Whether the file now holds the
    // data. `extensionHidden` is a display attribute this platform's files lack.
    static bool writeToURL(const std::filesystem::path& url, std::span<const std::uint8_t> data,
                           bool extensionHidden);

private:
    std::optional<std::filesystem::path> fileURL(std::string_view name) const;

    std::optional<std::filesystem::path> m_path;
};

} // namespace qm
