#include "platform/MainQueue.h"

#include "platform/NoDestructor.h"

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace platform {

void MainQueue::async(DispatchTask task)
{
    std::lock_guard lock(m_mutex);
    if (m_executor) {
        m_executor(std::move(task));
        return;
    }
    m_tasks.push_back(std::move(task));
    m_queued.notify_all();
}

void MainQueue::setExecutor(Executor executor)
{
    std::lock_guard lock(m_mutex);
    m_executor = std::move(executor);
    if (!m_executor) {
        return;
    }
    for (auto& task : m_tasks) {
        m_executor(std::move(task));
    }
    m_tasks.clear();
}

std::size_t MainQueue::pump()
{
    std::deque<DispatchTask> tasks;
    {
        std::lock_guard lock(m_mutex);
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks) {
        task();
        task = nullptr;
    }
    return tasks.size();
}

bool MainQueue::pumpUntil(const std::function<bool()>& condition, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + detail::waitDuration(timeoutSeconds);
    // The condition may also turn true on another thread without a task for
    // this queue, so it is looked at again at least this often.
    constexpr auto kRecheck = std::chrono::milliseconds(5);
    while (true) {
        pump();
        if (condition()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        std::unique_lock lock(m_mutex);
        m_queued.wait_until(lock, std::min(deadline, now + kRecheck),
                            [this] { return !m_tasks.empty(); });
    }
}

bool MainQueue::isMainThread()
{
    return gettid() == getpid();
}

// Never destroyed: threads of their own may still hand it work while the
// process exits.
MainQueue& mainQueue()
{
    static NoDestructor<MainQueue> queue;
    return queue.get();
}

} // namespace platform
