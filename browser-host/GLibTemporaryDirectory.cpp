/*
 * Gives each host its own GLib temporary folder under the browser directory's tmp and removes the
 * folders that ended hosts left behind. The constructor creates host-XXXXXX with mkdtemp, flocks
 * it through heldFolder, and briefly sets TMPDIR so that g_get_tmp_dir caches the new folder; it
 * then restores the environment. The destructor removes the folder, and m_hold closes after that,
 * which releases the flock. removeStale skips every folder whose flock another process holds, so
 * the lock is what tells a live host's folder from a stale one.
 */
#include "browser-host/GLibTemporaryDirectory.h"

#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qm {
namespace {

constexpr std::string_view kPrefix = "host-";

std::filesystem::path temporaryParent()
{
    return platform::browserDirectory() / "tmp";
}

// The folder opened and flocked without waiting; none when another process
// holds it (a running host) or it cannot be opened as a folder.
platform::FileDescriptor heldFolder(const std::filesystem::path& folder)
{
    // O_NOFOLLOW refuses a symbolic link in the folder's place, and O_DIRECTORY refuses anything
    // that is not a folder.
    platform::FileDescriptor descriptor(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int result = -1;
    // LOCK_NB makes a lock held elsewhere fail at once, and only EINTR is retried; an invalid
    // descriptor skips the loop and leaves result at -1.
    while (descriptor.valid() && (result = ::flock(descriptor.get(), LOCK_EX | LOCK_NB)) != 0 &&
           errno == EINTR) {
    }
    return result == 0 ? std::move(descriptor) : platform::FileDescriptor();
}

bool isUnchangedFor(const struct stat& status, std::chrono::seconds age)
{
    // Only whole seconds of the modification time count, so a time of 100.9 s is measured from 100
    // s.
    return std::chrono::system_clock::now() -
               std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec) >=
           age;
}

} // namespace

GLibTemporaryDirectory::GLibTemporaryDirectory()
{
    const auto parent = temporaryParent();
    platform::createPrivateFolders(parent);
    std::string pattern = (parent / (std::string(kPrefix) + "XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern becomes the created path; on failure m_path
    // stays empty and the destructor removes nothing.
    if (!mkdtemp(pattern.data())) {
        platform::generalLog().error("Cannot create the browser's temporary folder");
        return;
    }
    m_path = pattern;
    m_hold = heldFolder(m_path);

    // The old value is saved so that child processes, which inherit this environment, see TMPDIR
    // as it was.
    std::optional<std::string> previous;
    if (const char* value = std::getenv("TMPDIR")) {
        previous = value;
    }
    setenv("TMPDIR", pattern.c_str(), 1);
    g_get_tmp_dir(); // GLib reads the variable once and keeps the answer
    if (previous) {
        setenv("TMPDIR", previous->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

GLibTemporaryDirectory::~GLibTemporaryDirectory()
{
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::size_t GLibTemporaryDirectory::removeStale()
{
    std::size_t removed = 0;
    std::error_code error;
    // Any iteration error ends the loop quietly, so a missing tmp folder removes nothing and
    // returns 0.
    for (std::filesystem::directory_iterator entry(temporaryParent(), error), end;
         !error && entry != end; entry.increment(error)) {
        const auto& folder = entry->path();
        struct stat status {};
        // lstat rather than stat, so a symbolic link named like a host folder is skipped, just as
        // other users' folders and recently changed ones are.
        if (!folder.filename().native().starts_with(kPrefix) ||
            ::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid() || !isUnchangedFor(status, platform::kStaleTemporaryAge)) {
            continue;
        }
        // Held while it goes, so no host can take it up meanwhile.
        const auto held = heldFolder(folder);
        std::error_code removeError;
        // A folder counts only when it was locked here, something was removed and no error came
        // back; held is released at the end of the iteration, after the removal.
        if (held.valid() && std::filesystem::remove_all(folder, removeError) > 0 && !removeError) {
            platform::generalLog().info("Removed the stale temporary folder " + folder.string());
            ++removed;
        }
    }
    return removed;
}

} // namespace qm
