#pragma once

#include "platform/DispatchQueue.h"
#include "platform/TaskThreads.h"

#include <string>
#include <type_traits>

namespace platform {

// A labelled serial queue with its own worker thread: tasks run one at a
// time, in the order they were queued. Destroying the queue runs the tasks
// already queued, joins the thread and cancels work still waiting in after().
class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(DispatchTask task) override;
    const std::string& label() const override { return m_label; }

    // Runs work on the queue and waits for it; gives back its result or
    // rethrows what it threw. Called from the queue's own thread it would
    // deadlock: the process aborts with a message naming the queue.
    template <class Work> std::invoke_result_t<Work&> sync(Work&& work)
    {
        return detail::syncResult(work, [this](const DispatchTask& task) { runSync(task); });
    }

private:
    void runSync(const DispatchTask& work);

    std::string m_label;
    TaskThreads m_thread{1};
};

} // namespace platform
