/*
 * Serves currentTimestamp from a process-wide replaceable source, else the system clock; each
 * ScopedClockOverride swaps its source in and restores the one it replaced when destroyed, so
 * nested overrides unwind in reverse order.
 */
#include "platform/Clock.h"

#include <chrono>
#include <utility>

namespace platform {
namespace {

std::function<double()>& clockSource()
{
    static std::function<double()> source;
    return source;
}

double systemTimestamp()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

double currentTimestamp()
{
    const auto& source = clockSource();
    return source ? source() : systemTimestamp();
}

ScopedClockOverride::ScopedClockOverride(std::function<double()> source)
    : m_previous(std::exchange(clockSource(), std::move(source)))
{
}

ScopedClockOverride::~ScopedClockOverride()
{
    clockSource() = std::move(m_previous);
}

} // namespace platform
