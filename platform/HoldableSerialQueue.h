#pragma once

#include "platform/DispatchQueue.h"
#include "platform/TaskThreads.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace platform {

// A labelled serial queue with its own worker thread whose running task can
// hold it: the task ends, and the tasks queued behind it wait, with no thread
// blocked, until the hold is released (typically by an answer that comes on
// another thread). Destroying the queue waits for a hold still taken, runs the
// tasks already queued, joins the thread and cancels work still waiting in
// after().
class HoldableSerialQueue final : public DispatchQueue {
public:
    // Taken by a task of the queue; any thread may release it.
    class Hold {
    public:
        explicit Hold(HoldableSerialQueue& queue)
            : m_queue(&queue)
        {
        }
        // Lets the queue go on; `first` (which may be empty) runs next on
        // it, ahead of the tasks waiting. Only the first call counts:
        // whether it was this one.
        bool release(DispatchTask first);
        // An unreleased hold lets the queue go on.
        ~Hold() { release({}); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        std::mutex m_mutex;
        HoldableSerialQueue* m_queue;
    };

    explicit HoldableSerialQueue(std::string label);
    ~HoldableSerialQueue() override;
    HoldableSerialQueue(const HoldableSerialQueue&) = delete;
    HoldableSerialQueue& operator=(const HoldableSerialQueue&) = delete;

    void async(DispatchTask task) override;
    const std::string& label() const override { return m_label; }

    // Holds the queue once the calling task has ended. Only a task of this
    // queue may call it, once at a time: anything else aborts the process.
    std::shared_ptr<Hold> hold();

    // Runs work on the queue (behind a hold) and waits for it; gives back its
    // result or rethrows what it threw. Called from the queue's own thread it
    // would deadlock: the process aborts with a message naming the queue.
    template <class Work> std::invoke_result_t<Work&> sync(Work&& work)
    {
        return detail::syncResult(work, [this](const DispatchTask& task) { runSync(task); });
    }

private:
    void resume(DispatchTask first);
    // Schedules the drain on the worker unless one runs; under m_mutex.
    void scheduleDrain();
    void drain();
    void runSync(const DispatchTask& work);

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<DispatchTask> m_waiting;
    bool m_held = false;
    bool m_draining = false;
    TaskThreads m_thread{1}; // last: its task uses the rest
};

} // namespace platform
