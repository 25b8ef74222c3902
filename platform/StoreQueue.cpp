/*
 * Hold is the lock a sync takes: it checks the owner before locking, so a nested sync aborts,
 * records the calling thread while held, and clears it again.
 */
#include "platform/StoreQueue.h"

#include "platform/DispatchQueue.h"

namespace platform {

StoreQueue::StoreQueue(std::string label)
    : m_label(std::move(label))
{
}

StoreQueue::Hold::Hold(StoreQueue& queue)
    : m_queue(queue)
{
    const auto self = std::this_thread::get_id();
    if (m_queue.m_owner.load() == self) {
        detail::dispatchFault("sync onto the store queue " + m_queue.m_label +
                              " from inside its own sync would deadlock");
    }
    m_queue.m_mutex.lock();
    m_queue.m_owner.store(self);
}

StoreQueue::Hold::~Hold()
{
    // Cleared before the unlock: clearing after it could wipe the id the next holder had already
    // stored.
    m_queue.m_owner.store(std::thread::id());
    m_queue.m_mutex.unlock();
}

} // namespace platform
