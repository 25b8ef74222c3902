#pragma once

#include "platform/FileDescriptor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The bounds of whole-file reads, by the kind of file: settings, state,
// keyed archives, scripts and small JSON files of ours; content-blocker rule
// lists (the browser refuses larger ones); store files and packed resources.
inline constexpr std::uint64_t kMaxSmallFileSize = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kMaxRuleListFileSize = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kMaxStoreFileSize = std::uint64_t{2} << 30;

// The bytes of a regular file of at most maximumSize bytes; nothing when it
// is missing, not a regular file (opened without blocking, so a FIFO is
// refused at once), larger (logged), or cannot be read or held (logged).
// Never throws.
std::optional<std::vector<std::uint8_t>> readFileContents(const std::filesystem::path& file,
                                                          std::uint64_t maximumSize);
// The same, as text.
std::optional<std::string> readFileText(const std::filesystem::path& file,
                                        std::uint64_t maximumSize);

// A stream over a regular file, which is opened without blocking and checked
// first, so that a FIFO or device is refused at once; nothing when it is
// missing, not a regular file or cannot be opened.
std::optional<std::ifstream> openRegularFileStream(const std::filesystem::path& file);

// A new file beside `target` (named after it), written piece by piece and
// flushed to the device by `finish`. Dropped unfinished, or after a piece
// that could not be written, the file is removed.
class TemporaryFileBeside {
public:
    // Nothing when the file cannot be made.
    static std::optional<TemporaryFileBeside> create(const std::filesystem::path& target);

    TemporaryFileBeside(TemporaryFileBeside&& other) noexcept;
    TemporaryFileBeside& operator=(TemporaryFileBeside&& other) noexcept;
    ~TemporaryFileBeside();

    // Whether the bytes were written after those before them.
    [[nodiscard]] bool append(std::span<const std::uint8_t> bytes);
    // The file's path once its bytes are on the device and it is closed;
    // nothing, and the file removed, on a failure.
    std::optional<std::filesystem::path> finish();

private:
    TemporaryFileBeside(int descriptor, std::filesystem::path path);
    void discard();

    FileDescriptor m_descriptor;
    std::filesystem::path m_path; // empty once finished or removed
};

// A new file beside `target` (named after it) holding the bytes, flushed to
// the device; nothing, and no file left behind, on any failure.
std::optional<std::filesystem::path> writeTemporaryFileBeside(const std::filesystem::path& target,
                                                              std::span<const std::uint8_t> bytes);

// Replaces the file with bytes through a temporary file beside it, flushed to
// disk and renamed over it, so readers see the old or the new content, never a
// part. False on any failure; the temporary file is then removed.
bool replaceFileContents(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// Renames a file this system cannot read to "<file>.unreadable" (or
// "<file>.unreadable-N" when that is taken), so that it is kept rather than
// overwritten. The new path; nothing when the rename failed.
std::optional<std::filesystem::path> moveUnreadableFileAside(const std::filesystem::path& file);

// How old a temporary file must be before it counts as left by a writer that
// was killed before its rename.
inline constexpr std::chrono::seconds kStaleTemporaryAge{5 * 60};

// Removes from folder the temporary files of killed writers: regular files of
// this user named "<name>.XXXXXX" (six letters or digits, as
// writeTemporaryFileBeside and mkstemp make them), unchanged for at least
// kStaleTemporaryAge. Each folder is swept once per process; later calls
// return at once. How many files were removed.
std::size_t removeStaleTemporaries(const std::filesystem::path& folder);

// Removes from folder, at every call, the temporary files that killed
// writers left for the targets whose names `ofTarget` accepts
// ("<target's name>.XXXXXX", judged as removeStaleTemporaries judges them).
// How many files were removed.
std::size_t removeStaleTemporariesOf(const std::filesystem::path& folder,
                                     const std::function<bool(std::string_view)>& ofTarget);

// Has the process ignore SIGXFSZ, so that a write past a file-size limit fails
// with EFBIG and its writer removes its temporary file, instead of the
// process dying with the file in place. Every program calls it first.
void ignoreFileSizeLimitSignal();

} // namespace platform
