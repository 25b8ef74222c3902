#pragma once

#include "platform/FileDescriptor.h"
#include "platform/KeyedArchive.h"
#include "storage/SWFileHandler.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace qm {

// FileHandler's codes of its base folders; any other code names none.
enum class FileLocation : int {
    documents = 1,
    caches = 2,
    // "Quillmere" in Application Support, the application's own folder.
    applicationFolder = 3,
};

// The main application's small file service: an adapter over SWFileHandler
// with its own base folders and error hook. One handler stands for one
// folder, and its operations take a plain file name inside it (one path
// component; anything else names no file). It logs nothing: every failure
// goes to the error hook `logError`, which does nothing, and shows in the
// results. Its base folders (FileLocation) are Documents, Caches and the
// application's own folder in Application Support, "Quillmere", created
// (private) when it is looked up.
//
// Writes, copies and moves that land on an existing name replace it through a
// temporary item and a rename, so a failure keeps the old content and says so.
// Whole-file reads are bounded as SWFileHandler's are.
class FileHandler : private SWFileHandler {
public:
    // The base folder itself; no folder for another code.
    explicit FileHandler(FileLocation location);
    // The folder `name` inside the base folder (getDirectoryPath), created
    // with mode 0700 (the base folder too) when it is not there. For another
    // code or name, or when a folder from the home down to it is refused as
    // another user's place (platform::prepareHomeFolder), the folder is the
    // empty path, in which nothing exists and nothing is made. Failures here
    // reach this class's own error hook, not an override.
    FileHandler(std::string_view name, FileLocation fileLocation);
    // The folder `name` inside the application group's container
    // (getDirectoryPathGroup), created as above. A group without a container,
    // or a refused folder, gives the empty path.
    FileHandler(std::string_view name, std::string_view groupName);
    ~FileHandler() override = default;
    FileHandler(const FileHandler&) = default;
    FileHandler& operator=(const FileHandler&) = default;
    FileHandler(FileHandler&&) = default;
    FileHandler& operator=(FileHandler&&) = default;

    // The folder `name` (one plain path component) inside the base folder,
    // made as the named constructor says. The empty path for another code or
    // another name, and for a refused folder; those go to the error hook, as
    // does a folder that could not be made (its path is kept).
    std::filesystem::path getDirectoryPath(std::string_view name, FileLocation fileLocation) const;
    // The same inside the application group's container; the empty path for
    // a group without a container.
    std::filesystem::path getDirectoryPathGroup(std::string_view name,
                                                std::string_view groupName) const;

    // The base folders. Only the application's own folder is made (private)
    // when missing; it is the empty path when refused as another user's place.
    static std::filesystem::path applicationDocumentsDirectory();
    static std::filesystem::path applicationCachesDirectory();
    static std::filesystem::path applicationApplicationSupportDirectory();

    // The folder; nothing for a base folder of another code.
    std::optional<std::filesystem::path> path() const;
    void setPath(std::optional<std::filesystem::path> path);

    // As SWFileHandler's: the name's full path (empty for no file), whether
    // an item is there, and an empty file made at it.
    using SWFileHandler::createFile;
    using SWFileHandler::fileExists;
    using SWFileHandler::getFilePath;
    // Size in bytes of the named item, or of the folder itself without a
    // name; 0 when its attributes cannot be read.
    std::uint64_t fileSize(std::optional<std::string_view> name) const;
    // The MIME type that the shared MIME database gives the name's glob
    // (platform/MimeTypes.h); the file itself is not looked at.
    std::optional<std::string> fileMIMEType(std::string_view name) const;
    // The sub-folder, made (mode 0700) without missing parents; whether it
    // is there.
    [[nodiscard]] bool createDirectory(std::string_view name);
    // Whether nothing is left at the name (false for a name that names no
    // item of the folder).
    using SWFileHandler::removeFile;
    // Removes the handler's folder with everything in it; whether it is gone
    // (so yes without a folder).
    [[nodiscard]] bool remove();

    // Whether the data are now at the name; on a failure the old file stays.
    using SWFileHandler::writeToFile;
    // The same write, through the name's file URL.
    [[nodiscard]] bool writeToURL(std::string_view name, std::span<const std::uint8_t> data);
    // The contents of the named file, or of any path; nothing when it is
    // missing, unreadable or larger than a store file may be.
    using SWFileHandler::readFromFile;
    using SWFileHandler::readFromFilePath;
    // Copies the item at `fromPath` to the name; whether the copy is there.
    using SWFileHandler::copyFile;

    // Keyed archives with secure coding: the file is made when missing, then
    // the archive written; whether it was.
    using SWFileHandler::archiveData;
    // The archived object when it is of one of the allowed classes and
    // decodes whole; nothing otherwise, or when the file is missing.
    template <platform::Archivable... Allowed>
    std::optional<std::variant<Allowed...>> unarchiveData(std::string_view name) const
    {
        static_assert(sizeof...(Allowed) > 0, "name the classes the archive may hold");
        const auto archive = unarchiveValue(name);
        std::optional<std::variant<Allowed...>> object;
        if (archive) {
            (decodeAs<Allowed>(*archive, object) || ...);
        }
        return object;
    }

    // Marks the named item as one that backups leave out (the freedesktop.org
    // attribute "user.xdg.robots.backup"); whether the mark is set.
    bool addSkipBackupAttributeToPath(std::string_view name);

    // As SWFileHandler's: whole-file packing and unpacking, and the bundle
    // resource "rules" unpacked into the file "rules" of the folder.
    using SWFileHandler::compressionDecodeFile;
    using SWFileHandler::compressionEncodeFile;
    using SWFileHandler::decodeRulesFile;

    // Whether the item is now at the destination; a failed move or copy keeps
    // what was there.
    [[nodiscard]] static bool moveFileFromURL(const std::filesystem::path& source,
                                              const std::filesystem::path& destination);
    [[nodiscard]] static bool copyFileFromURL(const std::filesystem::path& source,
                                              const std::filesystem::path& destination);
    // The contents at the URL; nothing when nothing is there, it is unreadable
    // or larger than a store file may be.
    using SWFileHandler::readFromURL;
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

protected:
    // The error hook of every operation of the handler. Failures are told by
    // the results; here nothing is logged.
    virtual void logError(const std::error_code& error) const;

private:
    // Every failure of an operation goes to the error hook; nothing is logged.
    void report(platform::LogLevel level, std::string_view text,
                const std::error_code& failure) const override;
    // The folder `name` in `base`, made when missing; empty as getDirectoryPath says.
    std::filesystem::path namedFolder(const std::filesystem::path& base,
                                      std::string_view name) const;

    template <platform::Archivable T, class Variant>
    static bool decodeAs(const platform::PlistValue& archive, std::optional<Variant>& object)
    {
        auto decoded = platform::KeyedUnarchiver::unarchivedObject<T>(archive);
        if (decoded) {
            object.emplace(std::in_place_type<T>, std::move(*decoded));
        }
        return decoded.has_value();
    }

    // Whether the handler has a folder, perhaps the empty path.
    bool m_hasPath = false;
};

} // namespace qm
