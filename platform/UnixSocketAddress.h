#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <sys/un.h>

namespace platform {

// The address of a Unix socket file; nothing when the path is empty or too
// long for an address.
std::optional<sockaddr_un> unixSocketAddress(const std::filesystem::path& path);

// Whether the peer of a connected Unix stream socket runs as this process's
// user (SO_PEERCRED).
bool peerIsSameUser(int socket);

// Removes from the folder this user's socket files that ended processes
// left: "<prefix><pid>.sock" or "<prefix><pid>-<anything>.sock", for any of
// the prefixes, when no process <pid> runs any more. How many were removed.
std::size_t removeSocketsOfEndedProcesses(const std::filesystem::path& folder,
                                          std::initializer_list<std::string_view> prefixes);

} // namespace platform
