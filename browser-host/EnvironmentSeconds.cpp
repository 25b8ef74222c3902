/*
 * Turns an environment variable into a time-out: its text read as seconds, capped at longest and
 * converted to whole milliseconds.
 */
#include "browser-host/EnvironmentSeconds.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

std::chrono::milliseconds environmentSeconds(const char* name, std::chrono::milliseconds fallback,
                                             std::chrono::seconds longest)
{
    using namespace std::chrono;
    const char* text = std::getenv(name);
    const double seconds = text ? std::strtod(text, nullptr) : 0.0;
    // Written negated so that NaN also falls back, because NaN fails every comparison; the text
    // "1.5" yields 1500 ms.
    if (!(seconds > 0)) {
        return fallback;
    }
    return duration_cast<milliseconds>(
        duration<double>(std::min(seconds, duration<double>(longest).count())));
}

} // namespace qm
