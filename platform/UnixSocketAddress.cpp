/*
 * Builds sockaddr_un values from paths, checks a connected peer's user, and clears away socket
 * files left by processes that have ended. removeSocketsOfEndedProcesses reads the owner's process
 * id out of each file name with socketNameOwner and asks the kernel whether that process is gone
 * with processHasEnded. It unlinks the file only when it is a socket owned by this user.
 */
#include "platform/UnixSocketAddress.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The process a socket's name gives after the prefix: "<pid>.sock" or
// "<pid>-<anything>.sock".
std::optional<pid_t> socketNameOwner(std::string_view name, std::string_view prefix)
{
    constexpr std::string_view kSuffix = ".sock";
    // The size test leaves at least one character between prefix and suffix: with prefix "q-",
    // "q-1234-a.sock" gives "1234-a", and the digits before '-' give 1234.
    if (name.size() <= prefix.size() + kSuffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    name = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    const auto digits = name.substr(0, name.find('-'));
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Zero and negative numbers are refused because kill gives them other meanings than a single
    // process.
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

bool processHasEnded(pid_t pid)
{
    // Signal 0 only checks whether the process exists; EPERM means it exists under another user,
    // so only ESRCH counts as ended.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

std::optional<sockaddr_un> unixSocketAddress(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool peerIsSameUser(int socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == ::getuid();
}

std::size_t removeSocketsOfEndedProcesses(const std::filesystem::path& folder,
                                          std::initializer_list<std::string_view> prefixes)
{
    std::size_t removed = 0;
    std::error_code error;
    // The first error ends the walk, so an unreadable folder removes nothing.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto& path = entry->path();
        const auto name = path.filename().native();
        std::optional<pid_t> owner;
        for (const auto prefix : prefixes) {
            if (!owner) {
                owner = socketNameOwner(name, prefix);
            }
        }
        struct stat status {};
        // lstat is used rather than stat, so a symlink is never followed to a socket elsewhere.
        if (owner && processHasEnded(*owner) && ::lstat(path.c_str(), &status) == 0 &&
            S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid() &&
            ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace platform
