#include "platform/PooledSerialQueue.h"

#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"

#include <deque>
#include <mutex>
#include <utility>

namespace platform {

struct PooledSerialQueue::State {
    explicit State(std::string name)
        : label(std::move(name))
    {
    }

    const std::string label;
    std::mutex mutex;
    std::deque<DispatchTask> tasks;
    // A run of the queue is on the pool: at most one at a time.
    bool scheduled = false;
};

namespace {

thread_local const void* t_currentQueue = nullptr;

} // namespace

void PooledSerialQueue::schedule(std::shared_ptr<State> state)
{
    globalQueue().async([state = std::move(state)] { runNext(state); });
}

// Runs the first task, then hands the rest to another run, so a busy queue
// does not hold a pool thread for long.
void PooledSerialQueue::runNext(const std::shared_ptr<State>& state)
{
    DispatchTask task;
    {
        std::lock_guard lock(state->mutex);
        task = std::move(state->tasks.front());
        state->tasks.pop_front();
    }
    const void* previous = std::exchange(t_currentQueue, state.get());
    task();
    task = nullptr; // what the task captured goes on this queue, before the next starts
    t_currentQueue = previous;
    {
        std::lock_guard lock(state->mutex);
        if (state->tasks.empty()) {
            state->scheduled = false;
            return;
        }
    }
    schedule(state);
}

PooledSerialQueue::PooledSerialQueue(std::string label)
    : m_state(std::make_shared<State>(std::move(label)))
{
    detail::prepareDelayedWork();
}

PooledSerialQueue::~PooledSerialQueue()
{
    detail::cancelDelayedWork(*this);
}

void PooledSerialQueue::async(DispatchTask task)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->tasks.push_back(std::move(task));
        if (std::exchange(m_state->scheduled, true)) {
            return;
        }
    }
    schedule(m_state);
}

const std::string& PooledSerialQueue::label() const
{
    return m_state->label;
}

bool PooledSerialQueue::isCurrent() const
{
    return t_currentQueue == m_state.get();
}

} // namespace platform
