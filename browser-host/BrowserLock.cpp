/*
 * Takes an exclusive flock on a file, creating the file and its parent directories when needed.
 * The destructor releases the lock by closing the descriptor.
 */
#include "browser-host/BrowserLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace qm {

BrowserLock::BrowserLock(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    int result = 0;
    // A wait that a signal interrupts is retried. Any other failure closes the file and leaves
    // m_fd at -1, so isHeld reports false.
    while ((result = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        close(fd);
        return;
    }
    m_fd = fd;
}

BrowserLock::~BrowserLock()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

} // namespace qm
