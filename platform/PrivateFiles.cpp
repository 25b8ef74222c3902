/*
 * Checks and tightens folders and files so that only the effective user can reach them. Each item
 * is read with lstat through itemStatus(), so a symbolic link is seen as a link and never
 * followed, and its status goes to refusal(), or to parentRefusal() for the folders above a
 * private one. checkAndTighten() then calls chmod only when the permission bits differ from 0700
 * or 0600. The functions that walk several items put the refused path before the reason through
 * prefixed(). errno must still hold the failed call's code when systemError() reads it.
 */
#include "platform/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// anyButFolder lets makeTreePrivate accept sockets, locks and other non-folders while still
// refusing links and another user's items.
enum class ItemKind { folder, regularFile, anyButFolder };

// Reads errno at the moment of the call, so nothing may run between the failed system call and
// this; such a refusal is never marked unsafe.
PrivacyRefusal systemError(const char* what)
{
    return {false, std::string(what) + ": " + std::strerror(errno)};
}

// Why an item with this status cannot hold private data, or nothing.
std::optional<PrivacyRefusal> refusal(const struct stat& status, ItemKind expected)
{
    // Checked before the kind, so a link to a proper folder is still refused, and as unsafe.
    if (S_ISLNK(status.st_mode)) {
        return PrivacyRefusal{true, "it is a symbolic link"};
    }
    if (expected == ItemKind::folder && !S_ISDIR(status.st_mode)) {
        return PrivacyRefusal{false, "it is not a folder"};
    }
    if (expected == ItemKind::regularFile && !S_ISREG(status.st_mode)) {
        return PrivacyRefusal{false, "it is not a regular file"};
    }
    // Compared with the effective user, so an item owned by root is refused unless the process
    // runs as root.
    if (status.st_uid != ::geteuid()) {
        return PrivacyRefusal{true, "it belongs to another user"};
    }
    // Whatever others could have put in it may be theirs.
    if (S_ISDIR(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return PrivacyRefusal{true, "other users can write to it"};
    }
    return std::nullopt;
}

// Why a folder that holds a private one lets another user replace it, or
// nothing. Root may anyway; the sticky bit keeps others from renaming what
// is not theirs.
std::optional<PrivacyRefusal> parentRefusal(const struct stat& status)
{
    // Root may own a parent: /tmp, owned by root with mode 1777, passes both checks because its
    // sticky bit is set.
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        return PrivacyRefusal{true, S_ISLNK(status.st_mode)
                                        ? "it is a symbolic link of another user"
                                        : "it holds the folder and belongs to another user"};
    }
    if (S_ISDIR(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        (status.st_mode & S_ISVTX) == 0) {
        return PrivacyRefusal{true, "it holds the folder and other users can write to it"};
    }
    return std::nullopt;
}

// The item's status, not following a link; nothing when it cannot be read
// (errno tells why).
std::optional<struct stat> itemStatus(const fs::path& path)
{
    struct stat status {};
    // On failure errno is left as lstat set it, for the caller to tell a missing item (ENOENT)
    // from one it cannot read.
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

// Refuses the item, or sets its mode.
std::optional<PrivacyRefusal> checkAndTighten(const fs::path& path, const struct stat& status,
                                              ItemKind kind, mode_t mode)
{
    if (auto refused = refusal(status, kind)) {
        return refused;
    }
    // The 07777 mask keeps the setuid, setgid and sticky bits, so a folder with mode 2700 is still
    // set to 0700; a folder already at 0700 is not touched.
    if ((status.st_mode & 07777) != mode && ::chmod(path.c_str(), mode) != 0) {
        return systemError("it cannot be made private");
    }
    return std::nullopt;
}

std::optional<PrivacyRefusal> prefixed(const fs::path& path, std::optional<PrivacyRefusal> refused)
{
    // Only a refusal is rewritten; nothing passes through unchanged.
    if (refused) {
        refused->reason = path.string() + ": " + refused->reason;
    }
    return refused;
}

} // namespace

bool createPrivateFolders(const fs::path& folder)
{
    fs::path current;
    // Builds the path one part at a time; parts that already exist are neither checked nor
    // tightened, and EEXIST is tolerated when another process makes a part between the lstat and
    // the mkdir.
    for (const auto& part : folder) {
        current /= part;
        if (!itemStatus(current) && ::mkdir(current.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    std::error_code error;
    // is_directory follows links, so a final part that is a link to a folder counts as made.
    return fs::is_directory(folder, error);
}

std::optional<PrivacyRefusal> preparePrivateFolder(const fs::path& folder)
{
    auto status = itemStatus(folder);
    if (!status) {
        if (errno != ENOENT) {
            return systemError("it cannot be inspected");
        }
        // Its result is ignored: if a parent is still missing, the mkdir below fails and reports
        // it.
        createPrivateFolders(folder.parent_path());
        if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return systemError("it cannot be made");
        }
        // Read again, because on EEXIST someone else made the item and it must be judged as it now
        // stands.
        status = itemStatus(folder);
        if (!status) {
            return systemError("it cannot be inspected");
        }
    }
    return checkAndTighten(folder, *status, ItemKind::folder, kFolderMode);
}

std::optional<PrivacyRefusal> preparePrivateFolders(const fs::path& root, const fs::path& folder)
{
    // For root "a" and folder "a/b/c" this gives "b/c"; for the same folder it gives "."; for one
    // outside it starts with ".."; it is empty when no relative path exists, as between an
    // absolute and a relative path.
    const auto inside = folder.lexically_normal().lexically_relative(root.lexically_normal());
    if (inside.empty() || *inside.begin() == "..") {
        return PrivacyRefusal{false, folder.string() + ": it is not inside " + root.string()};
    }
    auto current = root;
    if (auto refused = preparePrivateFolder(current)) {
        return prefixed(current, std::move(refused));
    }
    for (const auto& part : inside) {
        // A folder equal to the root yields ".", which adds nothing to the path.
        if (part == ".") {
            continue;
        }
        current /= part;
        if (auto refused = preparePrivateFolder(current)) {
            return prefixed(current, std::move(refused));
        }
    }
    return std::nullopt;
}

std::optional<PrivacyRefusal> preparePrivateFile(const fs::path& file)
{
    const auto status = itemStatus(file);
    if (!status) {
        return errno == ENOENT ? std::nullopt
                               : std::optional(systemError("it cannot be inspected"));
    }
    return checkAndTighten(file, *status, ItemKind::regularFile, kFileMode);
}

std::optional<PrivacyRefusal> checkParentFolders(const fs::path& folder)
{
    std::error_code error;
    const auto path = fs::absolute(folder, error).lexically_normal();
    if (error) {
        return PrivacyRefusal{false, folder.string() + ": its parents cannot be found"};
    }
    // The links on the way, then the folders they lead through.
    fs::path current;
    // Links are checked on the unresolved path, since weakly_canonical removes them from the path
    // walked below.
    for (const auto& part : path.parent_path()) {
        current /= part;
        const auto status = itemStatus(current);
        if (status && S_ISLNK(status->st_mode)) {
            if (auto refused = parentRefusal(*status)) {
                return prefixed(current, std::move(refused));
            }
        }
    }
    const auto parents = fs::weakly_canonical(path.parent_path(), error);
    if (error) {
        return PrivacyRefusal{false, folder.string() + ": its parents cannot be read"};
    }
    // Walks from the resolved parent up to the root; a parent that does not exist passes.
    for (auto parent = parents;; parent = parent.parent_path()) {
        const auto status = itemStatus(parent);
        if (status) {
            if (auto refused = parentRefusal(*status)) {
                return prefixed(parent, std::move(refused));
            }
        } else if (errno != ENOENT) {
            return prefixed(parent, systemError("it cannot be inspected"));
        }
        // Ends at the root, or at a path with no relative part, which has no parent left to check.
        if (parent == parent.root_path() || !parent.has_relative_path()) {
            return std::nullopt;
        }
    }
}

std::optional<PrivacyRefusal> makeTreePrivate(const fs::path& root)
{
    // The root is made when missing and must pass the folder checks before anything below it is
    // entered.
    if (auto refused = preparePrivateFolder(root)) {
        return prefixed(root, std::move(refused));
    }
    std::error_code error;
    // Links are not followed: a linked folder is refused, never entered.
    for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto& path = entry->path();
        const auto status = itemStatus(path);
        if (!status) {
            if (errno == ENOENT) {
                continue; // gone meanwhile (a temporary file)
            }
            return prefixed(path, systemError("it cannot be inspected"));
        }
        // Folders get 0700; every other kind gets 0600.
        const bool folder = S_ISDIR(status->st_mode);
        if (auto refused =
                checkAndTighten(path, *status, folder ? ItemKind::folder : ItemKind::anyButFolder,
                                folder ? kFolderMode : kFileMode)) {
            return prefixed(path, std::move(refused));
        }
    }
    // An iteration error ends the loop and is reported against the root, though the entries seen
    // before it are already tightened.
    if (error) {
        return prefixed(root, PrivacyRefusal{false, "it cannot be read: " + error.message()});
    }
    return std::nullopt;
}

} // namespace platform
