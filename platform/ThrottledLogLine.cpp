#include "platform/ThrottledLogLine.h"

#include <utility>

namespace platform {

ThrottledLogLine::ThrottledLogLine(const Logger& log, std::string text)
    : m_log(log)
    , m_text(std::move(text))
{
}

void ThrottledLogLine::note()
{
    ++m_unlogged;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextLine) {
        return;
    }
    m_log.error(m_unlogged == 1
                    ? m_text
                    : m_text + " (" + std::to_string(m_unlogged) + " since the last line)");
    m_unlogged = 0;
    m_nextLine = now + std::chrono::seconds(1);
}

} // namespace platform
