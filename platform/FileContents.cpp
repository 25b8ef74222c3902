/*
 * Reads, writes and cleans up files in bounded steps that tolerate crashes. Whole reads open the
 * path without blocking, check through fstat that it is a regular file and refuse a recorded size
 * over the bound. readUpTo then reads to end of file and enforces the bound again. Writes go to a
 * mkostemp file beside the target, which TemporaryFileBeside removes unless finish syncs and
 * closes it; replaceFileContents then renames it over the target. Temporaries that a killed writer
 * left behind are found by suffix, owner and age, then swept.
 */
#include "platform/FileContents.h"

#include "platform/FileDescriptor.h"
#include "platform/Log.h"
#include "platform/io/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <set>
#include <stdlib.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

const Logger& fileContentsLog()
{
    static const Logger log("files");
    return log;
}

// Reads until the end of the file, never past maximumSize + 1 bytes: the
// size fstat gave may change while the file is read.
template <typename Buffer>
bool readUpTo(int descriptor, std::uint64_t expectedSize, std::uint64_t maximumSize,
              Buffer& contents)
{
    // Starts at the recorded size; each time the buffer is full it grows by one byte plus the
    // filled size, capped at 1 MiB. From expectedSize 0 with full reads it goes to 1, 3, then 7
    // bytes.
    contents.resize(static_cast<std::size_t>(expectedSize));
    std::size_t filled = 0;
    for (;;) {
        if (filled == contents.size()) {
            // A full buffer already larger than the bound fails; at end of file the bytes actually
            // read are compared with the bound instead.
            if (contents.size() > maximumSize) {
                return false;
            }
            contents.resize(filled + 1 + std::min<std::size_t>(filled, 1 << 20));
        }
        const auto count = ::read(descriptor, contents.data() + filled, contents.size() - filled);
        // A read interrupted by a signal is retried, not treated as an error.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            // Drops the unused growth; a file that grew past the bound after fstat fails here.
            contents.resize(filled);
            return filled <= maximumSize;
        }
        filled += static_cast<std::size_t>(count);
    }
}

// The file opened for reading, with its status; an invalid descriptor for
// anything but a regular file. Opening does not block, so a FIFO without a
// writer is refused at once.
FileDescriptor openRegularFile(const std::filesystem::path& file, struct stat& status)
{
    // O_NONBLOCK keeps open from waiting for a FIFO writer; O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // fstat on the opened descriptor checks the file that will be read, whatever the path names
    // later.
    if (!descriptor.valid() || ::fstat(descriptor.get(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return FileDescriptor();
    }
    return descriptor;
}

template <typename Buffer>
std::optional<Buffer> readWholeFile(const std::filesystem::path& file, std::uint64_t maximumSize)
{
    struct stat status {};
    const auto descriptor = openRegularFile(file, status);
    if (!descriptor.valid()) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // Refused on the recorded size, before any memory is reserved.
    if (size > maximumSize) {
        fileContentsLog().error("FileContents: refused " + file.string() + ": " +
                                std::to_string(size) + " bytes, more than " +
                                std::to_string(maximumSize));
        return std::nullopt;
    }
    // Growing the buffer may throw bad_alloc, which is turned into a logged failure.
    try {
        Buffer contents;
        if (!readUpTo(descriptor.get(), size, maximumSize, contents)) {
            fileContentsLog().error("FileContents: cannot read " + file.string());
            return std::nullopt;
        }
        return contents;
    } catch (const std::bad_alloc&) {
        fileContentsLog().error("FileContents: no memory for " + file.string());
        return std::nullopt;
    }
}

// A dot and the six characters mkostemp fills in.
constexpr std::size_t kTemporarySuffixSize = 7; // ".XXXXXX"

bool isTemporaryName(std::string_view name)
{
    // Something must come before the suffix: ".abcdef" alone is not a temporary name.
    if (name.size() <= kTemporarySuffixSize || name[name.size() - kTemporarySuffixSize] != '.') {
        return false;
    }
    const auto suffix = name.substr(name.size() - kTemporarySuffixSize + 1);
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool isStaleTemporaryOfOurs(const std::filesystem::path& file)
{
    struct stat status {};
    // lstat keeps symbolic links out. Only regular files of this user whose modification time is
    // at least kStaleTemporaryAge old count, so one modified six minutes ago qualifies and one
    // modified four minutes ago does not.
    return isTemporaryName(file.filename().native()) && ::lstat(file.c_str(), &status) == 0 &&
           S_ISREG(status.st_mode) && status.st_uid == ::getuid() &&
           std::chrono::system_clock::now() -
                   std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec) >=
               kStaleTemporaryAge;
}

// Whether folder is swept for the first time in this process.
bool firstSweepOf(const std::filesystem::path& folder)
{
    static std::mutex mutex;
    static std::set<std::filesystem::path> swept;
    std::lock_guard lock(mutex);
    // Normalised, so "a/./b" and "a/b" share one entry; insert reports whether the folder was new.
    return swept.insert(folder.lexically_normal()).second;
}

} // namespace

std::optional<std::vector<std::uint8_t>> readFileContents(const std::filesystem::path& file,
                                                          std::uint64_t maximumSize)
{
    return readWholeFile<std::vector<std::uint8_t>>(file, maximumSize);
}

std::optional<std::string> readFileText(const std::filesystem::path& file,
                                        std::uint64_t maximumSize)
{
    return readWholeFile<std::string>(file, maximumSize);
}

std::optional<std::ifstream> openRegularFileStream(const std::filesystem::path& file)
{
    struct stat status {};
    const auto descriptor = openRegularFile(file, status);
    if (!descriptor.valid()) {
        return std::nullopt;
    }
    // Opened again through the descriptor, so the stream reads the very file checked.
    std::ifstream stream("/proc/self/fd/" + std::to_string(descriptor.get()), std::ios::binary);
    if (!stream.is_open()) {
        return std::nullopt;
    }
    return stream;
}

std::optional<TemporaryFileBeside> TemporaryFileBeside::create(const std::filesystem::path& target)
{
    // mkostemp replaces the trailing XXXXXX in place, so name holds the created path afterwards.
    std::string name = target.string() + ".XXXXXX";
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    return TemporaryFileBeside(descriptor, std::filesystem::path(std::move(name)));
}

TemporaryFileBeside::TemporaryFileBeside(int descriptor, std::filesystem::path path)
    : m_descriptor(descriptor)
    , m_path(std::move(path))
{
}

TemporaryFileBeside::TemporaryFileBeside(TemporaryFileBeside&& other) noexcept
    : m_descriptor(std::move(other.m_descriptor))
    , m_path(std::exchange(other.m_path, {}))
{
}

TemporaryFileBeside& TemporaryFileBeside::operator=(TemporaryFileBeside&& other) noexcept
{
    if (this != &other) {
        // The file this object held is removed before it takes over the other's.
        discard();
        m_descriptor = std::move(other.m_descriptor);
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

TemporaryFileBeside::~TemporaryFileBeside()
{
    discard();
}

void TemporaryFileBeside::discard()
{
    // Closes before unlinking; an empty path means the file was finished or already removed, so
    // nothing is unlinked twice.
    m_descriptor.reset();
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

bool TemporaryFileBeside::append(std::span<const std::uint8_t> bytes)
{
    // A failed write discards the file at once, so later appends and finish fail on the invalid
    // descriptor.
    if (m_descriptor.valid() && writeAll(m_descriptor.get(), bytes)) {
        return true;
    }
    discard();
    return false;
}

std::optional<std::filesystem::path> TemporaryFileBeside::finish()
{
    if (!m_descriptor.valid()) {
        return std::nullopt;
    }
    const bool synced = ::fsync(m_descriptor.get()) == 0;
    // release hands the descriptor to close, so FileDescriptor does not close it a second time;
    // either failure removes the file.
    const bool closed = ::close(m_descriptor.release()) == 0;
    if (!synced || !closed) {
        discard();
        return std::nullopt;
    }
    // Emptying m_path keeps the destructor from unlinking the finished file.
    return std::exchange(m_path, {});
}

std::optional<std::filesystem::path> writeTemporaryFileBeside(const std::filesystem::path& target,
                                                              std::span<const std::uint8_t> bytes)
{
    auto file = TemporaryFileBeside::create(target);
    if (!file || !file->append(bytes)) {
        return std::nullopt;
    }
    return file->finish();
}

bool replaceFileContents(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    const auto temporary = writeTemporaryFileBeside(file, bytes);
    if (!temporary) {
        return false;
    }
    // rename swaps the target in one step within its folder; if it fails, the temporary is
    // unlinked.
    if (::rename(temporary->c_str(), file.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary->c_str());
    return false;
}

void ignoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

std::optional<std::filesystem::path> moveUnreadableFileAside(const std::filesystem::path& file)
{
    std::error_code error;
    // Tries ".unreadable", then ".unreadable-1", "-2" and so on up to the first free name; an
    // error from exists counts as free and leaves the verdict to rename.
    for (int attempt = 0;; ++attempt) {
        auto aside = file;
        aside += attempt == 0 ? ".unreadable" : ".unreadable-" + std::to_string(attempt);
        if (std::filesystem::exists(aside, error)) {
            continue;
        }
        std::filesystem::rename(file, aside, error);
        return error ? std::nullopt : std::optional(aside);
    }
}

std::size_t removeStaleTemporaries(const std::filesystem::path& folder)
{
    // An empty path, or a folder already swept in this process, returns 0 without listing it.
    if (folder.empty() || !firstSweepOf(folder)) {
        return 0;
    }
    return removeStaleTemporariesOf(folder, [](std::string_view) { return true; });
}

std::size_t removeStaleTemporariesOf(const std::filesystem::path& folder,
                                     const std::function<bool(std::string_view)>& ofTarget)
{
    std::size_t removed = 0;
    std::error_code error;
    // A folder that cannot be listed, or an error while iterating, ends the sweep with the count
    // so far.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().native();
        if (isStaleTemporaryOfOurs(entry->path()) &&
            ofTarget(std::string_view(name).substr(0, name.size() - kTemporarySuffixSize)) &&
            ::unlink(entry->path().c_str()) == 0) {
            fileContentsLog().info("FileContents: removed the stale temporary file " +
                                   entry->path().string());
            ++removed;
        }
    }
    return removed;
}

} // namespace platform
