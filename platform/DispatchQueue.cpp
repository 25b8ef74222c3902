#include "platform/DispatchQueue.h"

#include "platform/Log.h"

#include <algorithm>
#include <cstdlib>

namespace platform::detail {

std::chrono::steady_clock::duration waitDuration(double seconds)
{
    constexpr double kLongest = 1e9;
    const double clamped = seconds > 0 ? std::min(seconds, kLongest) : 0.0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(clamped));
}

void dispatchFault(std::string_view message)
{
    Logger("dispatch").fault(message);
    std::abort();
}

} // namespace platform::detail
