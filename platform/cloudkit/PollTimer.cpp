/*
 * Runs a task every kCloudPollSeconds on the utility queue, rescheduling itself after each run.
 * The shared State outlives the timer, so a pending dispatch can still see that it was stopped.
 */
#include "platform/cloudkit/PollTimer.h"

#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform::ck {

struct PollTimer::State {
    std::mutex mutex;
    std::function<void()> task;
    bool stopped = false;
    // The thread running the task, so that the task may stop its own timer.
    std::atomic<std::thread::id> runningOn;
};

PollTimer::PollTimer(std::function<void()> task)
    : m_state(std::make_shared<State>())
{
    m_state->task = std::move(task);
    schedule(m_state);
}

PollTimer::~PollTimer()
{
    // Inside the task this thread already holds the mutex, so locking again would deadlock;
    // setting the flag alone ends rescheduling.
    if (m_state->runningOn == std::this_thread::get_id()) {
        m_state->stopped = true; // inside the task, which holds the lock
        return;
    }
    // Locking waits for a running task to finish, so after destruction the task never starts
    // again.
    std::lock_guard lock(m_state->mutex);
    m_state->stopped = true;
}

void PollTimer::schedule(const std::shared_ptr<State>& state)
{
    after(kCloudPollSeconds, globalQueue(QualityOfService::utility), [state] {
        std::lock_guard lock(state->mutex);
        if (state->stopped) {
            return;
        }
        state->runningOn = std::this_thread::get_id();
        state->task();
        state->runningOn = std::thread::id();
        // Checked again, since the task may have destroyed its own timer.
        if (!state->stopped) {
            schedule(state);
        }
    });
}

} // namespace platform::ck
