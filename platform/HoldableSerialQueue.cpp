/*
 * Runs queued tasks one at a time on a single worker thread, in a drain loop that stops whenever a
 * task takes a hold. A hold sets m_held, so async only queues; Hold::release calls resume, which
 * puts the given task in front and restarts the drain. m_mutex guards the deque and both flags,
 * and the destructor waits on m_idle until nothing is held, draining or waiting.
 */
#include "platform/HoldableSerialQueue.h"

#include "platform/DelayedDispatch.h"

#include <utility>

namespace platform {

bool HoldableSerialQueue::Hold::release(DispatchTask first)
{
    std::lock_guard lock(m_mutex);
    if (!m_queue) {
        return false;
    }
    // The queue waits for this call before it goes: it is still there.
    std::exchange(m_queue, nullptr)->resume(std::move(first));
    return true;
}

HoldableSerialQueue::HoldableSerialQueue(std::string label)
    : m_label(std::move(label))
{
    detail::prepareDelayedWork();
}

HoldableSerialQueue::~HoldableSerialQueue()
{
    {
        std::unique_lock lock(m_mutex);
        // Waiting here keeps a live Hold's pointer valid and lets queued tasks finish before the
        // worker is shut down.
        m_idle.wait(lock, [this] { return !m_held && !m_draining && m_waiting.empty(); });
    }
    m_thread.shutdown();
    detail::cancelDelayedWork(*this);
}

void HoldableSerialQueue::async(DispatchTask task)
{
    std::lock_guard lock(m_mutex);
    m_waiting.push_back(std::move(task));
    if (!m_held) {
        scheduleDrain();
    }
}

std::shared_ptr<HoldableSerialQueue::Hold> HoldableSerialQueue::hold()
{
    if (!m_thread.isWorkerThread()) {
        detail::dispatchFault("only a task of the queue " + m_label + " can hold it");
    }
    std::lock_guard lock(m_mutex);
    if (m_held) {
        detail::dispatchFault("the queue " + m_label + " is held already");
    }
    m_held = true;
    return std::make_shared<Hold>(*this);
}

void HoldableSerialQueue::resume(DispatchTask first)
{
    std::lock_guard lock(m_mutex);
    if (first) {
        m_waiting.push_front(std::move(first));
    }
    m_held = false;
    scheduleDrain();
    // Notified under the lock: the queue may go as soon as it is released.
    m_idle.notify_all();
}

void HoldableSerialQueue::scheduleDrain()
{
    if (m_draining || m_waiting.empty()) {
        return;
    }
    m_draining = true;
    m_thread.post([this] { drain(); });
}

void HoldableSerialQueue::drain()
{
    while (true) {
        DispatchTask task;
        {
            std::lock_guard lock(m_mutex);
            // The task just run may have called hold(); stopping here leaves the rest queued until
            // resume.
            if (m_held || m_waiting.empty()) {
                m_draining = false;
                m_idle.notify_all();
                return;
            }
            task = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        // Runs outside the lock so the task itself can call async or hold.
        task();
    }
}

void HoldableSerialQueue::runSync(const DispatchTask& work)
{
    detail::postAndWait(
        m_label, m_thread.isWorkerThread(), [this](DispatchTask task) { async(std::move(task)); },
        work);
}

} // namespace platform
