#include "platform/SerialQueue.h"

#include "platform/DelayedDispatch.h"

#include <future>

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
    if (m_thread.isWorkerThread()) {
        detail::dispatchFault("sync onto the serial queue " + m_label +
                              " from its own thread would deadlock");
    }
    std::promise<void> done;
    auto finished = done.get_future();
    m_thread.post([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

} // namespace platform
