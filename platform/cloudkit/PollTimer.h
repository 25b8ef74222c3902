#pragma once

#include <functional>
#include <memory>

namespace platform::ck {

// How often the stand-in looks at what it watches (pushes, the account, the
// network switch, a hanging fault).
inline constexpr double kCloudPollSeconds = 0.25;

// Runs a task every kCloudPollSeconds on a global queue, through the dispatch
// clock (so tests drive it with a ManualDispatchClock), until destroyed.
// After the destructor returns the task does not run again and is not
// running; the task itself may destroy its timer.
class PollTimer {
public:
    explicit PollTimer(std::function<void()> task);
    ~PollTimer();
    PollTimer(const PollTimer&) = delete;
    PollTimer& operator=(const PollTimer&) = delete;

private:
    struct State;
    static void schedule(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

} // namespace platform::ck
