/*
 * Records each URL under the mutex, then calls the handler outside the lock on the caller's
 * thread, so a handler may call urls() without deadlocking.
 */
#include "support/RecordingURLOpener.h"

namespace qmtest {

void RecordingURLOpener::openURL(const std::string& url, OpenedHandler opened)
{
    {
        std::lock_guard lock(m_mutex);
        m_urls.push_back(url);
    }
    if (opened) {
        opened(!m_fails);
    }
}

std::vector<std::string> RecordingURLOpener::urls() const
{
    std::lock_guard lock(m_mutex);
    return m_urls;
}

} // namespace qmtest
