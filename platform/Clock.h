#pragma once

#include <functional>

namespace platform {

// Seconds since 1 January 1970 with their fraction, from the system clock or
// from the source a test installed.
double currentTimestamp();

// Replaces the clock for the lifetime of the object (tests only). Installing
// is not thread-safe; reading the clock while it is installed is.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(std::function<double()> source);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    std::function<double()> m_previous;
};

} // namespace platform
