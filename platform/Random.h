#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// A uniformly distributed 32-bit number from the system's random source, or
// from the source a test installed.
std::uint32_t random32();

// Replaces the random source for the lifetime of the object (tests only).
// Installing is not thread-safe; drawing while it is installed is.
class ScopedRandomOverride {
public:
    explicit ScopedRandomOverride(std::function<std::uint32_t()> source);
    ~ScopedRandomOverride();
    ScopedRandomOverride(const ScopedRandomOverride&) = delete;
    ScopedRandomOverride& operator=(const ScopedRandomOverride&) = delete;

private:
    std::function<std::uint32_t()> m_previous;
};

} // namespace platform
