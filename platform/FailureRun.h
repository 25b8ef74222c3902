#pragma once

#include <atomic>

namespace platform {

// A failure that repeats is told once: the first failure since the start or
// since the last success begins a run and is the one to tell; a success ends
// the run. Any thread.
class FailureRun {
public:
    // Notes a failure; whether it begins a run.
    [[nodiscard]] bool failed() { return !m_running.exchange(true); }
    // Notes a success: the next failure begins a new run.
    void succeeded() { m_running = false; }

private:
    std::atomic<bool> m_running = false;
};

} // namespace platform
