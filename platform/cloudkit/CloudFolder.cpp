/*
 * Makes the cloud folder and the store file usable only by their owner. Each entry is inspected
 * with lstat, so a symbolic link is seen as itself, then checked for kind and owner and narrowed
 * to owner-only permission bits; a failure comes back as a reason, with the system's error text
 * when a call failed.
 */
#include "platform/cloudkit/CloudFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::ck {
namespace {

// Why the entry cannot be used, or nothing; it must be the expected kind and ours.
std::optional<std::string> foreignEntry(const struct stat& status, mode_t kind,
                                        const char* kindName)
{
    // Tested before the kind, whose mismatch would otherwise hide it.
    if (S_ISLNK(status.st_mode)) {
        return "it is a symbolic link";
    }
    if ((status.st_mode & S_IFMT) != kind) {
        return std::string("it is not a ") + kindName;
    }
    if (status.st_uid != geteuid()) {
        return "it belongs to another user";
    }
    return std::nullopt;
}

std::string systemError(const char* what)
{
    // Reads errno, so it must come straight after the failing call.
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::optional<std::string> prepareCloudFolder(const std::filesystem::path& folder)
{
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return systemError("cannot inspect it");
        }
        std::error_code error;
        // Its error is ignored: a missing parent shows up as the mkdir failure below.
        std::filesystem::create_directories(folder.parent_path(), error);
        // EEXIST is accepted, as the folder may appear between the checks; the second lstat then
        // judges whatever is there.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return systemError("cannot make it");
        }
        if (::lstat(folder.c_str(), &status) != 0) {
            return systemError("cannot inspect it");
        }
    }
    if (auto refusal = foreignEntry(status, S_IFDIR, "folder")) {
        return refusal;
    }
    // Only the permission bits count: 0755 is changed to 0700, and 0700 is left alone.
    if ((status.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        return systemError("cannot make it private");
    }
    return std::nullopt;
}

std::optional<std::string> prepareStoreFile(const std::filesystem::path& file)
{
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        return errno == ENOENT ? std::nullopt : std::optional(systemError("cannot inspect it"));
    }
    if (auto refusal = foreignEntry(status, S_IFREG, "regular file")) {
        return refusal;
    }
    if ((status.st_mode & 0777) != 0600 && ::chmod(file.c_str(), 0600) != 0) {
        return systemError("cannot make it private");
    }
    return std::nullopt;
}

} // namespace platform::ck
