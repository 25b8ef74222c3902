#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// A counting semaphore with timed waits.
class Semaphore {
public:
    explicit Semaphore(std::int64_t value);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes one unit, waiting at most timeoutSeconds of real time for it.
    // True when it was taken, false when the time ran out (nothing taken).
    [[nodiscard]] bool wait(double timeoutSeconds);
    void signal();

private:
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    std::int64_t m_value;
};

} // namespace platform
