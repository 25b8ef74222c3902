/*
 * Records each running thread's id under the mutex, so close() can shut the gate, then wait until
 * only the closing thread's own runs remain.
 */
#include "platform/DeliveryGate.h"

#include <algorithm>

namespace platform {

bool DeliveryGate::enter()
{
    std::lock_guard lock(m_mutex);
    if (!m_open) {
        return false;
    }
    m_running.push_back(std::this_thread::get_id());
    return true;
}

void DeliveryGate::leave()
{
    std::lock_guard lock(m_mutex);
    // Erases one matching id, so a nested pass on the same thread leaves its outer entry in place.
    m_running.erase(std::find(m_running.begin(), m_running.end(), std::this_thread::get_id()));
    m_idle.notify_all();
}

void DeliveryGate::close()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(m_mutex);
    m_open = false;
    m_idle.wait(lock, [&] {
        return std::all_of(m_running.begin(), m_running.end(),
                           [&](std::thread::id thread) { return thread == self; });
    });
}

} // namespace platform
