/*
 * Wraps one POSIX descriptor as a move-only owner. A move hands the number over and leaves -1
 * behind, so only one object closes it, and reset() or destruction does the closing.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace platform {

// Owns a file descriptor and closes it; -1 owns nothing.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        // Guards self-move, which would otherwise close the descriptor it is about to keep.
        if (this != &other) {
            reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_descriptor; }
    bool valid() const { return m_descriptor >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_descriptor, -1); }

    void reset()
    {
        // exchange stores -1 before close runs, so a second reset does nothing.
        if (m_descriptor >= 0) {
            ::close(std::exchange(m_descriptor, -1));
        }
    }

private:
    int m_descriptor = -1;
};

} // namespace platform
