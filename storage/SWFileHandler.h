#pragma once

#include "model/BlockerTypes.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "storage/FileCompression.h"
#include "storage/FileReplacement.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qm {

// The standard directories of the running program's own container.
enum class Location : int {
    documents = 0,
    caches = 1,
    applicationSupport = 2,
};

// The file service: one handler stands for one folder, and every instance
// operation takes a plain file name inside it (one path component; anything
// else, such as "..", names no file). Failures are logged to the "file"
// category with fixed texts; writes also return whether they succeeded. The
// instance operations tell what they do through `report`, which a subclass
// may route elsewhere; the constructors and class operations log directly.
//
// A handler without a folder (the plain constructor, or an application group
// without a container) has the empty path; nothing exists in it and nothing
// can be made in it.
//
// Writes, copies and moves that land on an existing name replace it through a
// temporary item and a rename, so a failure leaves the old content in place.
class SWFileHandler {
public:
    SWFileHandler() = default;
    // The Location's directory itself; nothing is created.
    explicit SWFileHandler(Location location);
    // The folder `name` inside the Location's directory, created when missing.
    // Every folder from the home down to it is made private (mode 0700) or
    // checked (platform::prepareHomeFolder): when one is refused as a place
    // another user may have changed, the handler has no folder (logged).
    SWFileHandler(std::string_view name, Location fileLocation);
    // The folder `name` inside the application group's container, created
    // when missing and checked as above.
    SWFileHandler(std::string_view name, std::string_view groupName);
    virtual ~SWFileHandler() = default;
    SWFileHandler(const SWFileHandler&) = default;
    SWFileHandler& operator=(const SWFileHandler&) = default;
    SWFileHandler(SWFileHandler&&) = default;
    SWFileHandler& operator=(SWFileHandler&&) = default;

    const std::filesystem::path& path() const { return m_path; }
    void setPath(std::filesystem::path path) { m_path = std::move(path); }

    bool fileExists(std::string_view name) const;
    // Size in bytes; -1 when the item's attributes cannot be read.
    std::int64_t fileSize(std::string_view name) const;
    // The full path of the name, whether or not it exists; empty when the
    // handler has no folder or the name is not a plain file name.
    std::string getFilePath(std::string_view name) const;
    // An empty file at the name, replacing what is there; whether it is there.
    [[nodiscard]] bool createFile(std::string_view name);
    // The folder at the name, with missing parents; whether it is there.
    [[nodiscard]] bool createDirectoryWithName(std::string_view name);
    // Whether the data are now at the name; on a failure the old content stays.
    [[nodiscard]] bool writeToFile(std::string_view name, std::span<const std::uint8_t> data);
    // New content for the name, written piece by piece and put there by
    // finishWrite; nothing when the name names no file of the folder.
    std::optional<ReplacementFile> replacementFile(std::string_view name) const;
    // Whether the content written is now at the name; on a failure the old
    // content stays.
    [[nodiscard]] static bool finishWrite(ReplacementFile& file);
    std::optional<Bytes> readFromFile(std::string_view name) const;
    std::optional<Bytes> readFromFilePath(const std::filesystem::path& path) const;
    // Copies the item at `fromPath` to the name; whether the copy is there.
    [[nodiscard]] bool copyFile(std::string_view name, const std::filesystem::path& fromPath);
    // The same, unless an item is already at the name: that one is kept and
    // the answer is yes.
    [[nodiscard]] bool copyFileUnlessPresent(std::string_view name,
                                             const std::filesystem::path& fromPath);
    // Removes the item at the name when there is one; whether nothing is
    // left there (false for a name that names no item of the folder).
    [[nodiscard]] bool removeFile(std::string_view name);
    // Removes the handler's folder with everything in it; whether it is gone
    // (false without a folder).
    [[nodiscard]] bool remove();
    // Whether the item at the name is there and now excluded from backup.
    [[nodiscard]] bool addSkipBackupAttibute(std::string_view name);

    // Keyed archives (binary property lists). Reading checks the class and
    // the field types, as secure coding does.
    // Whether the archive was written.
    template <platform::Archivable T>
    [[nodiscard]] bool archiveData(std::string_view name, const T& object)
    {
        return archiveValue(name, platform::KeyedArchiver::archivedValue(object));
    }
    template <platform::Archivable T> std::optional<T> unarchiveData(std::string_view name) const
    {
        const auto archive = unarchiveValue(name);
        return archive ? platform::KeyedUnarchiver::unarchivedObject<T>(*archive) : std::nullopt;
    }

    // The bundle resource "rules" unpacked into the file "rules" of the
    // folder; whether it was.
    [[nodiscard]] bool decodeRulesFile();
    // Compresses or decompresses the whole source file into the destination
    // file with the algorithm (only kCompressionLZFSE is known). Packing that
    // does not shrink, and unpacking to more than a store file may hold,
    // write nothing. Whether the destination was written.
    [[nodiscard]] bool compressionEncodeFile(std::string_view source, std::string_view destination,
                                             std::int32_t compression);
    [[nodiscard]] bool compressionDecodeFile(std::string_view source, std::string_view destination,
                                             std::int32_t compression);

    // Whether the item is now at the destination.
    [[nodiscard]] static bool moveFileFromURL(const std::filesystem::path& source,
                                              const std::filesystem::path& destination);
    [[nodiscard]] static bool copyFileFromURL(const std::filesystem::path& source,
                                              const std::filesystem::path& destination);
    [[nodiscard]] static bool writeToURL(const std::filesystem::path& url,
                                         std::span<const std::uint8_t> data);
    static std::optional<Bytes> readFromURL(const std::filesystem::path& url);
    static std::optional<std::ifstream> fileHandleForReadingURL(const std::filesystem::path& url);

    static std::filesystem::path documentsDirectory();
    static std::filesystem::path cachesDirectory();
    static std::filesystem::path applicationSupportDirectory();

protected:
    // What an instance operation did: progress, or a failure with its cause
    // (`failure` set). By default a text goes to the "file" log at the level;
    // a failure without a text is told by the result alone.
    virtual void report(platform::LogLevel level, std::string_view text,
                        const std::error_code& failure) const;

    // The size of the handler's folder itself, as fileSize says.
    std::int64_t folderSize() const;
    // The archive at the name; nothing when it is missing or no archive.
    std::optional<platform::PlistValue> unarchiveValue(std::string_view name) const;

private:
    // The full path of a plain file name in the folder; nothing when the
    // handler has no folder or the name is not one plain path component.
    std::optional<std::filesystem::path> fileURL(std::string_view name) const;
    // The data written at the name through a temporary file and a rename.
    Replacement replaceFile(std::string_view name, std::span<const std::uint8_t> data);
    // Reports a failure at error level (or the one given); always false.
    bool failed(std::string_view text, const std::error_code& error,
                platform::LogLevel level = platform::LogLevel::Error) const;
    // Whether the replacement was done; one that was not is reported with the text.
    bool replaced(Replacement outcome, std::string_view text) const;
    std::int64_t itemSize(const std::optional<std::filesystem::path>& item) const;

    bool archiveValue(std::string_view name, const platform::PlistValue& archive);

    std::filesystem::path m_path;
};

} // namespace qm
