/*
 * Builds the environment a service process starts with and spawns that process with one end of a
 * new socket pair at a fixed descriptor. serviceEnvironment copies the parent's variables and
 * makes the glibc tunables variable turn on malloc huge pages unless it already names that
 * tunable. launchService makes the pair, stages the service's end at 10 or above, and lists spawn
 * file actions that the child runs in order. Only after a successful spawn does the caller get
 * this process's end and the child's pid.
 */
#include "platform/xpc/ServiceLaunch.h"

#include "platform/SpawnSetup.h"

#include <array>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

namespace platform::xpc {
namespace {

// Where the service's end waits before it is moved into place: above the
// standard descriptors and the target, so that moving it always copies it.
constexpr int kLowestStagingDescriptor = 10;

constexpr std::string_view kTunablesVariable = "GLIBC_TUNABLES=";
constexpr std::string_view kHugePagesTunable = "glibc.malloc.hugetlb";
constexpr std::string_view kHugePagesOn = "glibc.malloc.hugetlb=1";

} // namespace

std::vector<std::string> serviceEnvironment(const char* const* parent)
{
    std::vector<std::string> environment;
    bool tunablesSeen = false;
    for (; *parent; ++parent) {
        std::string variable = *parent;
        // Only the variable's prefix is compared. Its existing value is then searched for the
        // tunable's name anywhere, so a setting already there, whatever its value, is kept
        // unchanged.
        if (variable.starts_with(kTunablesVariable)) {
            tunablesSeen = true;
            if (variable.find(kHugePagesTunable) == std::string::npos) {
                // Tunables are colon-separated, so "GLIBC_TUNABLES=glibc.malloc.arena_max=2"
                // becomes "GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1". An
                // empty value, "GLIBC_TUNABLES=", gets no leading colon.
                variable += variable.size() == kTunablesVariable.size() ? "" : ":";
                variable += kHugePagesOn;
            }
        }
        environment.push_back(std::move(variable));
    }
    // With no tunables variable in the parent, one is added at the end of the list.
    if (!tunablesSeen) {
        environment.push_back(std::string(kTunablesVariable) + std::string(kHugePagesOn));
    }
    return environment;
}

std::optional<LaunchedService> launchService(const std::filesystem::path& executable)
{
    std::array<int, 2> ends{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        return std::nullopt;
    }
    FileDescriptor ownEnd(ends[0]);
    FileDescriptor serviceEnd(ends[1]);
    // The duplicate is the lowest free descriptor at 10 or above and is close-on-exec itself. So
    // only the copy that dup2 makes at the target reaches the service.
    FileDescriptor staged(::fcntl(serviceEnd.get(), F_DUPFD_CLOEXEC, kLowestStagingDescriptor));
    if (!staged.valid()) {
        return std::nullopt;
    }
    // The staged duplicate now carries the service's end, so the original is let go here.
    serviceEnd.reset();

    SpawnSetup setup;
    // File actions run in this order in the child. The dup2 comes first, while the staged
    // descriptor is still open. The /dev/null opens replace 0 and 1. Closing from the target plus
    // one then closes the staged copy and everything else, leaving standard error as inherited.
    posix_spawn_file_actions_adddup2(&setup.actions, staged.get(), kServiceConnectionDescriptor);
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, kServiceConnectionDescriptor + 1);

    const std::string path = executable.string();
    // The path is argv[0]. posix_spawn takes non-const pointers but does not write through them.
    std::array<char*, 2> arguments = {const_cast<char*>(path.c_str()), nullptr};
    auto variables = serviceEnvironment(environ);
    // These pointers point into `variables`, which must stay alive until posix_spawn has returned.
    std::vector<char*> environment;
    for (auto& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    LaunchedService launched;
    // posix_spawn reports failure by a nonzero error number.
    if (::posix_spawn(&launched.pid, path.c_str(), &setup.actions, &setup.attributes,
                      arguments.data(), environment.data()) != 0) {
        return std::nullopt;
    }
    // This process's end is handed over only after a successful spawn.
    launched.socket = std::move(ownEnd);
    return launched;
}

} // namespace platform::xpc
