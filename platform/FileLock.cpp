#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>

namespace platform {

FileLock::FileLock(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    FileDescriptor descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!descriptor.valid()) {
        return;
    }
    int result = 0;
    while ((result = ::flock(descriptor.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        m_descriptor = std::move(descriptor);
    }
}

} // namespace platform
