#include "platform/DelayedDispatch.h"

#include "platform/NoDestructor.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
// A point on a timetable's own time line: the steady clock's for real time,
// time advanced for the manual clock.
using Time = Clock::duration;

// Work ordered by due time, then by when it was scheduled.
class Timetable {
public:
    void add(Time due, DispatchQueue& queue, DispatchTask task)
    {
        m_entries.emplace(Key{due, m_nextSequence++}, Entry{&queue, std::move(task)});
    }

    // Queues everything due at or before now. The caller holds the lock that
    // cancel() is called under, so nothing reaches a queue once cancelled.
    void fireDue(Time now)
    {
        while (!m_entries.empty() && m_entries.begin()->first.first <= now) {
            auto node = m_entries.extract(m_entries.begin());
            node.mapped().queue->async(std::move(node.mapped().task));
        }
    }

    void cancel(const DispatchQueue& queue)
    {
        std::erase_if(m_entries, [&](const auto& entry) { return entry.second.queue == &queue; });
    }

    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    Time nextDue() const { return m_entries.begin()->first.first; }

private:
    using Key = std::pair<Time, std::uint64_t>;
    struct Entry {
        DispatchQueue* queue;
        DispatchTask task;
    };
    std::map<Key, Entry> m_entries;
    std::uint64_t m_nextSequence = 0;
};

// Real time: one thread that sleeps until the next due work.
class RealTimer {
public:
    RealTimer()
        : m_thread([this] { run(); })
    {
    }

    ~RealTimer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Notifies under the lock, so a caller on a thread of its own has touched
    // the timer for the last time once the lock is released.
    void schedule(double seconds, DispatchQueue& queue, DispatchTask task)
    {
        std::lock_guard lock(m_mutex);
        m_table.add(now() + detail::waitDuration(seconds), queue, std::move(task));
        m_changed.notify_all();
    }

    void cancel(const DispatchQueue& queue)
    {
        std::lock_guard lock(m_mutex);
        m_table.cancel(queue);
    }

private:
    static Time now() { return Clock::now().time_since_epoch(); }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            m_table.fireDue(now());
            if (m_table.empty()) {
                m_changed.wait(lock);
            } else {
                m_changed.wait_until(lock, Clock::time_point(m_table.nextDue()));
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Timetable m_table;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the rest is ready
};

struct Timers {
    std::mutex mutex;
    bool manualInstalled = false;
    Time manualNow{};
    Timetable manualTable;
    std::unique_ptr<RealTimer> realTimer; // started by the first real delay
};

// Never destroyed: answers arriving on threads of their own may schedule
// delayed work while the process exits.
Timers& timers()
{
    static NoDestructor<Timers> instance;
    return instance.get();
}

// Under the timers' lock.
void scheduleRealTime(Timers& state, double seconds, DispatchQueue& queue, DispatchTask task)
{
    if (!state.realTimer) {
        state.realTimer = std::make_unique<RealTimer>();
    }
    state.realTimer->schedule(seconds, queue, std::move(task));
}

} // namespace

void after(double seconds, DispatchQueue& queue, DispatchTask task)
{
    auto& state = timers();
    std::lock_guard lock(state.mutex);
    if (state.manualInstalled) {
        state.manualTable.add(state.manualNow + detail::waitDuration(seconds), queue,
                              std::move(task));
        return;
    }
    scheduleRealTime(state, seconds, queue, std::move(task));
}

void afterRealTime(double seconds, DispatchQueue& queue, DispatchTask task)
{
    auto& state = timers();
    std::lock_guard lock(state.mutex);
    scheduleRealTime(state, seconds, queue, std::move(task));
}

ManualDispatchClock::ManualDispatchClock()
{
    auto& state = timers();
    std::lock_guard lock(state.mutex);
    if (state.manualInstalled) {
        detail::dispatchFault("Only one ManualDispatchClock can be installed at a time");
    }
    state.manualInstalled = true;
    state.manualNow = Time{};
}

ManualDispatchClock::~ManualDispatchClock()
{
    Timetable dropped; // destroyed after the lock is released
    auto& state = timers();
    std::lock_guard lock(state.mutex);
    state.manualInstalled = false;
    std::swap(dropped, state.manualTable);
}

void ManualDispatchClock::advance(double seconds)
{
    auto& state = timers();
    std::lock_guard lock(state.mutex);
    state.manualNow += detail::waitDuration(seconds);
    state.manualTable.fireDue(state.manualNow);
}

double ManualDispatchClock::now() const
{
    auto& state = timers();
    std::lock_guard lock(state.mutex);
    return std::chrono::duration<double>(state.manualNow).count();
}

std::size_t ManualDispatchClock::waitingCount() const
{
    auto& state = timers();
    std::lock_guard lock(state.mutex);
    return state.manualTable.size();
}

namespace detail {

void prepareDelayedWork()
{
    timers();
}

void cancelDelayedWork(const DispatchQueue& queue)
{
    auto& state = timers();
    std::lock_guard lock(state.mutex);
    state.manualTable.cancel(queue);
    if (state.realTimer) {
        state.realTimer->cancel(queue);
    }
}

} // namespace detail
} // namespace platform
