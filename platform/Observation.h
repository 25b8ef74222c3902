#pragma once

#include <functional>

namespace platform {

// Keeps an observer registered with a notification centre while it lives.
// After reset() or the destructor returns, the handler is not called again
// and no delivery on another thread is still running it.
class Observation {
public:
    Observation() = default;
    // `remove` takes the observer off its centre and waits for its runs on
    // other threads; it runs once, at reset() or destruction.
    explicit Observation(std::function<void()> remove);
    Observation(Observation&& other) noexcept;
    Observation& operator=(Observation&& other) noexcept;
    ~Observation();
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    void reset();

private:
    std::function<void()> m_remove;
};

} // namespace platform
