/*
 * Its timer reads the switch at each look and calls the handler once for each state passed since
 * the previous look. It keeps the last state for isOnline.
 */
#include "platform/cloudkit/NetworkMonitor.h"

#include "platform/Paths.h"

namespace platform::ck {

NetworkMonitor::NetworkMonitor(Handler handler, std::optional<std::filesystem::path> home)
    : m_handler(std::move(handler))
    , m_home(std::move(home))
    , m_seen(switchNow())
    , m_online(m_seen.online)
    , m_timer([this] { look(); })
{
}

NetworkSwitch NetworkMonitor::switchNow() const
{
    return readNetworkSwitch(m_home ? *m_home : dataRoot());
}

void NetworkMonitor::look()
{
    const auto now = switchNow();
    const auto states = networkStatesBetween(m_seen, now);
    m_seen = now;
    m_online = now.online;
    if (m_handler) {
        for (const bool online : states) {
            m_handler(online);
        }
    }
}

} // namespace platform::ck
