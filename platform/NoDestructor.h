#pragma once

#include <new>
#include <utility>

namespace platform {

// Holds a process-wide object that is never destroyed, so threads of their own
// (answers from helper processes, timers) may still use it while the process
// exits. Meant for function-local statics only.
template <typename T> class NoDestructor {
public:
    template <typename... Args> explicit NoDestructor(Args&&... args)
    {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }
    ~NoDestructor() = default;
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace platform
