/*
 * Starts an extension executable with posix_spawn and gives it one end of a Unix socket pair as
 * descriptor 3, with standard input read from /dev/null and every higher descriptor closed. start
 * creates the pair, spawns the child, makes the kept end non-blocking, and hands the pid and that
 * end to the private constructor. The move constructor sets the source's pid to -1, so only one
 * object reaps the child. The destructor closes the socket, polls for about half a second for the
 * child to exit, and then kills and reaps it.
 */
#include "browser-host/ExtensionProcess.h"

#include "platform/SpawnSetup.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm {

namespace {

constexpr int kExtensionSocket = 3;

} // namespace

std::optional<ExtensionProcess> ExtensionProcess::start(const std::filesystem::path& executable,
                                                        std::string* why)
{
    std::array<int, 2> ends{};
    // Close-on-exec keeps both ends out of any other process this one spawns.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        *why = std::strerror(errno);
        return std::nullopt;
    }
    // Both ends are wrapped at once, so they close on every early return, including a spawn
    // failure.
    platform::FileDescriptor ours(ends[0]);
    platform::FileDescriptor theirs(ends[1]);

    platform::SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, theirs.get(), kExtensionSocket);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, kExtensionSocket + 1);

    const std::string path = executable.string();
    char* arguments[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int failure =
        posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, arguments, environ);
    if (failure != 0) {
        *why = std::strerror(failure);
        return std::nullopt;
    }
    // Never block on a write: an extension that stops reading must not stall the window.
    fcntl(ours.get(), F_SETFL, fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
    return ExtensionProcess(pid, std::move(ours));
}

ExtensionProcess::ExtensionProcess(pid_t pid, platform::FileDescriptor socket)
    : m_pid(pid)
    , m_socket(std::move(socket))
{
}

ExtensionProcess::ExtensionProcess(ExtensionProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_socket(std::move(other.m_socket))
{
}

ExtensionProcess::~ExtensionProcess()
{
    // A moved-from object has pid -1 and has no child to end.
    if (m_pid <= 0) {
        return;
    }
    // The extension ends when its connection does; one that does not is killed.
    m_socket.reset();
    // Fifty polls 10 ms apart give the child about half a second to exit on its own once its
    // connection is gone.
    for (int waited = 0; waited < 50; ++waited) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            return;
        }
        usleep(10'000);
    }
    kill(m_pid, SIGKILL);
    // The wait is retried only when a signal interrupts it, so the killed child is always reaped
    // and leaves no zombie.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace qm
