#pragma once

#include "platform/DispatchQueue.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace platform {

// The queue of the main thread (the process's first thread). A program with
// an event loop installs an executor that queues each task into that loop;
// until then (and in tests) tasks wait in the queue itself until pump() runs
// them.
class MainQueue final : public DispatchQueue {
public:
    // Must only queue the task for the main thread, never run it inline; it is
    // called with the queue's lock held, which keeps tasks in order.
    using Executor = std::function<void(DispatchTask)>;

    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    void async(DispatchTask task) override;
    const std::string& label() const override { return m_label; }

    // Tasks already waiting move to the new executor, in order. An empty
    // executor returns to the pumpable queue.
    void setExecutor(Executor executor);

    // Runs the tasks waiting now on the calling thread (tasks they queue wait
    // for the next pump); returns how many ran.
    std::size_t pump();
    // Pumps until condition() holds (true) or timeoutSeconds have passed (false).
    bool pumpUntil(const std::function<bool()>& condition, double timeoutSeconds);

    static bool isMainThread();

private:
    std::string m_label = "com.kestrelmoor.osx.Quillmere.main";
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<DispatchTask> m_tasks;
    Executor m_executor;
};

MainQueue& mainQueue();

} // namespace platform
