/*
 * Each thread loops in work, taking tasks from the shared deque under m_mutex and running them
 * with the lock released; post appends a task and wakes one thread. shutdown sets m_stopping so
 * the workers leave once the queue is empty, joins them, then closes the queue to later posts.
 */
#include "platform/TaskThreads.h"

namespace platform {
namespace {

thread_local const TaskThreads* t_currentThreads = nullptr;

} // namespace

TaskThreads::TaskThreads(std::size_t threadCount)
{
    m_threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        m_threads.emplace_back([this] { work(); });
    }
}

TaskThreads::~TaskThreads()
{
    shutdown();
}

void TaskThreads::post(DispatchTask task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return;
        }
        m_tasks.push_back(std::move(task));
    }
    m_ready.notify_one();
}

bool TaskThreads::isWorkerThread() const
{
    return t_currentThreads == this;
}

void TaskThreads::shutdown()
{
    // This is checked before call_once because a worker would otherwise try to join its own
    // thread.
    if (isWorkerThread()) {
        detail::dispatchFault("A dispatch queue cannot be shut down from one of its own tasks");
    }
    std::call_once(m_shutdown, [this] {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        for (auto& thread : m_threads) {
            thread.join();
        }
        // Declared before the lock, so the tasks queued after the workers left are destroyed only
        // after the mutex is released.
        std::deque<DispatchTask> dropped;
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_tasks);
    });
}

void TaskThreads::work()
{
    t_currentThreads = this;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_ready.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_tasks.empty()) {
            return; // stopping, and everything queued has run
        }
        DispatchTask task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        // This way a captured object whose destructor calls post does not wait on the mutex this
        // thread would hold.
        task = nullptr; // what the task captured goes before the lock is taken again
        lock.lock();
    }
}

} // namespace platform
