/*
 * Runs tasks on a one-thread TaskThreads, which keeps them in order; sync work is posted to that
 * same thread and waited for through the shared postAndWait, which is told whether the caller is
 * the worker so a self-deadlock is caught.
 */
#include "platform/SerialQueue.h"

#include "platform/DelayedDispatch.h"

namespace platform {

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
{
    detail::prepareDelayedWork();
}

SerialQueue::~SerialQueue()
{
    m_thread.shutdown();
    detail::cancelDelayedWork(*this);
}

void SerialQueue::async(DispatchTask task)
{
    m_thread.post(std::move(task));
}

void SerialQueue::runSync(const DispatchTask& work)
{
    detail::postAndWait(
        m_label, m_thread.isWorkerThread(),
        [this](DispatchTask task) { m_thread.post(std::move(task)); }, work);
}

} // namespace platform
