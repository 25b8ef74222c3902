/*
 * Creates the file and its folders, then waits for an exclusive flock; only a lock actually
 * obtained is kept in the object.
 */
#include "platform/FileLock.h"

#include "platform/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace platform {

FileLock::FileLock(const std::filesystem::path& file)
{
    createPrivateFolders(file.parent_path());
    FileDescriptor descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!descriptor.valid()) {
        return;
    }
    int result = 0;
    // Retries a wait that a signal cut short.
    while ((result = ::flock(descriptor.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        m_descriptor = std::move(descriptor);
    }
}

} // namespace platform
