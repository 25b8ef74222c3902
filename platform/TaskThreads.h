#pragma once

#include "platform/DispatchQueue.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// A fixed set of worker threads taking tasks from one FIFO: with one thread a
// serial queue, with several a pool. Shutting down runs every task already
// queued (and those they queue), then joins the threads; a task posted after
// that is dropped.
class TaskThreads {
public:
    explicit TaskThreads(std::size_t threadCount);
    ~TaskThreads();
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    void post(DispatchTask task);
    bool isWorkerThread() const;
    // Must not be called from one of the workers.
    void shutdown();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<DispatchTask> m_tasks;
    bool m_stopping = false;
    bool m_closed = false;
    std::once_flag m_shutdown;
    std::vector<std::thread> m_threads;
};

} // namespace platform
