#pragma once

#include "platform/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::xpc {

// The descriptor at which a service finds its end of the connection.
inline constexpr int kServiceConnectionDescriptor = 3;

struct LaunchedService {
    pid_t pid = -1;
    // This process's end of the service's connection.
    FileDescriptor socket;
};

// The environment a service starts with: `parent` (null-terminated), with
// glibc's malloc giving the service's heap transparent huge pages: a service
// works in one burst from a fresh process, and faulting in its heap 4 KiB at a
// time costs more than the work. A setting of that tunable in `parent` is kept.
std::vector<std::string> serviceEnvironment(const char* const* parent);

// Starts the executable (no shell, no PATH search) with serviceEnvironment()
// of this process's environment and default signal handling. Its end of a new
// Unix stream socket pair is kServiceConnectionDescriptor; standard input and
// output are /dev/null, standard error is shared, and no other descriptor is
// open.
// Nothing when it cannot be started. The caller reaps the process by its pid.
std::optional<LaunchedService> launchService(const std::filesystem::path& executable);

} // namespace platform::xpc
