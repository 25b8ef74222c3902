#pragma once

#include "platform/FileDescriptor.h"

#include <filesystem>

namespace platform {

// An exclusive flock on a file (made with mode 0600, its folder too, when
// missing), held for the object's lifetime; taking it waits while another
// process holds it.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isHeld() const { return m_descriptor.valid(); }

private:
    FileDescriptor m_descriptor;
};

} // namespace platform
