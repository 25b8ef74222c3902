#include "platform/ThrottledLogLine.h"

#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"

#include <cstddef>
#include <mutex>
#include <utility>

namespace platform {
namespace {

constexpr double kSecondsBetweenLines = 1;

} // namespace

struct ThrottledLogLine::State : std::enable_shared_from_this<State> {
    State(const Logger& logger, std::string line)
        : log(logger)
        , text(std::move(line))
    {
    }

    // The line for `count` occurrences since the last one.
    void logLine(std::size_t count) const
    {
        log.error(count == 1 ? text
                             : text + " (" + std::to_string(count) + " since the last line)");
    }

    // The occurrences held back, none left.
    std::size_t takeHeld()
    {
        std::lock_guard lock(mutex);
        return std::exchange(unlogged, 0);
    }

    // A line was logged: what comes within the next second is held back.
    void waitASecond()
    {
        after(kSecondsBetweenLines, globalQueue(), [weakSelf = weak_from_this()] {
            if (const auto self = weakSelf.lock()) {
                self->endSecond();
            }
        });
    }

    // The occurrences held back during the second as one line, which starts
    // another; none end the wait.
    void endSecond()
    {
        std::size_t held = 0;
        {
            std::lock_guard lock(mutex);
            held = std::exchange(unlogged, 0);
            waiting = held > 0;
        }
        if (held > 0) {
            logLine(held);
            waitASecond();
        }
    }

    const Logger& log;
    const std::string text;
    std::mutex mutex;
    // Under the mutex: a line was logged less than a second ago, and what
    // came since.
    bool waiting = false;
    std::size_t unlogged = 0;
};

ThrottledLogLine::ThrottledLogLine(const Logger& log, std::string text)
    : m_state(std::make_shared<State>(log, std::move(text)))
{
}

ThrottledLogLine::~ThrottledLogLine()
{
    if (const auto held = m_state->takeHeld(); held > 0) {
        m_state->logLine(held);
    }
}

void ThrottledLogLine::note()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->waiting) {
            ++m_state->unlogged;
            return;
        }
        m_state->waiting = true;
    }
    m_state->logLine(1);
    m_state->waitASecond();
}

} // namespace platform
