/*
 * The first completion stores the items under the mutex and wakes every waiter; returnedItems
 * copies them, and waitForCompletion blocks on the condition until they are set.
 */
#include "platform/ExtensionContext.h"

#include "platform/Log.h"

namespace platform {

void ExtensionContext::completeRequestReturningItems(std::vector<ExtensionItem> items)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_items) {
            generalLog().fault("An extension request was completed twice");
            return;
        }
        m_items = std::move(items);
    }
    // Notified after the lock is released, so woken waiters do not have to wait for it again.
    m_completed.notify_all();
}

std::optional<std::vector<ExtensionItem>> ExtensionContext::returnedItems() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

std::vector<ExtensionItem> ExtensionContext::waitForCompletion() const
{
    std::unique_lock lock(m_mutex);
    m_completed.wait(lock, [this] { return m_items.has_value(); });
    return *m_items;
}

} // namespace platform
