#pragma once

#include <filesystem>
#include <optional>
#include <sys/un.h>

namespace platform {

// The address of a Unix socket file; nothing when the path is empty or too
// long for an address.
std::optional<sockaddr_un> unixSocketAddress(const std::filesystem::path& path);

// Whether the peer of a connected Unix stream socket runs as this process's
// user (SO_PEERCRED).
bool peerIsSameUser(int socket);

} // namespace platform
