#pragma once

#include "platform/Log.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace platform {

// An error line that a flood may repeat (a datagram or a peer dropped),
// logged at most once a second with how many came since the last line.
// Used from one thread at a time.
class ThrottledLogLine {
public:
    ThrottledLogLine(const Logger& log, std::string text);

    // One more occurrence: logged when a second has passed since the last line.
    void note();

private:
    const Logger& m_log;
    const std::string m_text;
    std::size_t m_unlogged = 0;
    std::chrono::steady_clock::time_point m_nextLine{};
};

} // namespace platform
