#include "platform/Semaphore.h"

#include "platform/DispatchQueue.h"

namespace platform {

Semaphore::Semaphore(std::int64_t value)
    : m_value(value)
{
}

bool Semaphore::wait(double timeoutSeconds)
{
    std::unique_lock lock(m_mutex);
    if (!m_signalled.wait_for(lock, detail::waitDuration(timeoutSeconds),
                              [this] { return m_value > 0; })) {
        return false;
    }
    --m_value;
    return true;
}

void Semaphore::signal()
{
    // Notified under the lock: a waiter may destroy the semaphore as soon as
    // its wait returns, which cannot happen before the lock is released.
    std::lock_guard lock(m_mutex);
    ++m_value;
    m_signalled.notify_one();
}

} // namespace platform
