#pragma once

#include "platform/DispatchQueue.h"

#include <cstddef>

namespace platform {

// Queues task on queue once, seconds from now (at once for zero or less).
// Real time, unless a ManualDispatchClock is installed. The queue must outlive
// the delay; a SerialQueue cancels the work still waiting for it when it is
// destroyed, the global and main queues live as long as the process.
void after(double seconds, DispatchQueue& queue, DispatchTask task);
// As after(), in real time also while a ManualDispatchClock is installed: for
// deadlines that guard against an answer that never comes, which the delays a
// test moves must not bring forward.
void afterRealTime(double seconds, DispatchQueue& queue, DispatchTask task);

// A clock for after() that only tests move. While one is installed (one at a
// time), after() schedules on it; advance() queues the work that has become
// due, in order of due time and then of scheduling. Work still waiting when
// the clock is destroyed is dropped.
class ManualDispatchClock {
public:
    ManualDispatchClock();
    ~ManualDispatchClock();
    ManualDispatchClock(const ManualDispatchClock&) = delete;
    ManualDispatchClock& operator=(const ManualDispatchClock&) = delete;

    void advance(double seconds);
    // Seconds advanced since the clock was installed.
    double now() const;
    // How much work waits on the clock, not yet due; tests wait for the code
    // under test to schedule its delay before they advance.
    std::size_t waitingCount() const;
};

namespace detail {
// A queue that can be destroyed calls the first when it is made (so the
// timers outlive it) and the second when it goes.
void prepareDelayedWork();
void cancelDelayedWork(const DispatchQueue& queue);
} // namespace detail

} // namespace platform
