#pragma once

#include "platform/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace platform::xpc {

// The descriptor at which a service finds its end of the connection.
inline constexpr int kServiceConnectionDescriptor = 3;

struct LaunchedService {
    pid_t pid = -1;
    // This process's end of the service's connection.
    FileDescriptor socket;
};

// Starts the executable (no shell, no PATH search) with this process's
// environment and default signal handling. Its end of a new Unix stream
// socket pair is kServiceConnectionDescriptor; standard input and output are
// /dev/null, standard error is shared, and no other descriptor is open.
// Nothing when it cannot be started. The caller reaps the process by its pid.
std::optional<LaunchedService> launchService(const std::filesystem::path& executable);

} // namespace platform::xpc
