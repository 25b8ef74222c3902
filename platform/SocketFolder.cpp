#include "platform/SocketFolder.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// The folder named after the home in a short folder: the home's own.
bool isHomeSocketFolder(const std::filesystem::path& folder)
{
    return folder.filename() == homeTag();
}

// The short folder that holds a home's socket folder, locked: shared while
// a socket is made, exclusive while the folder is removed.
FileDescriptor lockFolder(const std::filesystem::path& folder, int operation)
{
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int result = -1;
    while (descriptor.valid() && (result = ::flock(descriptor.get(), operation)) != 0 &&
           errno == EINTR) {
    }
    if (result != 0) {
        generalLog().error("Cannot lock the socket folder " + folder.string() + ": " +
                           std::strerror(errno));
        return FileDescriptor();
    }
    return descriptor;
}

} // namespace

SocketFolderHold::SocketFolderHold(const std::filesystem::path& folder)
{
    if (!isHomeSocketFolder(folder)) {
        return;
    }
    m_lock = lockFolder(folder.parent_path(), LOCK_SH);
    const auto refusal = m_lock.valid() ? preparePrivateFolder(folder) : std::nullopt;
    if (refusal) {
        generalLog().error("The socket folder " + folder.string() +
                           " is refused: " + refusal->reason);
    }
    m_ready = m_lock.valid() && !refusal;
}

void removeSocket(const std::filesystem::path& socket)
{
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);
    const auto folder = socket.parent_path();
    if (!isHomeSocketFolder(folder)) {
        return;
    }
    const auto lock = lockFolder(folder.parent_path(), LOCK_EX);
    // Refused while other sockets are in it.
    if (lock.valid() && ::rmdir(folder.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST &&
        errno != ENOENT) {
        generalLog().error("Cannot remove the socket folder " + folder.string() + ": " +
                           std::strerror(errno));
    }
}

} // namespace platform
