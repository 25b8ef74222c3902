#pragma once

#include <algorithm>

namespace platform::ck {

// The pauses between tries at reaching a cloud that does not answer: the
// first, then each twice the one before, never longer than the longest.
// Not thread-safe: its owner keeps it under its own lock or thread.
class RetryPause {
public:
    constexpr RetryPause(double firstSeconds, double longestSeconds)
        : m_first(firstSeconds)
        , m_longest(longestSeconds)
        , m_next(firstSeconds)
    {
    }

    // The pause before the coming try; the one after it is longer.
    double next()
    {
        const double pause = m_next;
        m_next = std::min(m_next * 2, m_longest);
        return pause;
    }
    // The cloud answered: the next outage starts with the first pause.
    void reset() { m_next = m_first; }

private:
    double m_first;
    double m_longest;
    double m_next;
};

} // namespace platform::ck
