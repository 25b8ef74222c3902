#pragma once

#include "platform/FileDescriptor.h"

#include <filesystem>

namespace platform {

// A home too long for a socket's address keeps every socket in a folder of
// its own (socketDirectory()), which goes with its last socket. Sockets are
// made there under a SocketFolderHold and removed with removeSocket(), so a
// process that starts never loses the folder to one that ends.

// While it lives, the socket folder exists (made again, private, when
// another process's last socket took it away) and no process removes it:
// a socket bound meanwhile keeps it. Other folders are left as they are.
class SocketFolderHold {
public:
    explicit SocketFolderHold(const std::filesystem::path& folder);

    // Whether sockets can be made in the folder (a refusal is logged).
    bool ready() const { return m_ready; }

private:
    FileDescriptor m_lock;
    bool m_ready = true;
};

// Removes a socket file; when it was the last item of a home's own socket
// folder, the folder too.
void removeSocket(const std::filesystem::path& socket);

} // namespace platform
