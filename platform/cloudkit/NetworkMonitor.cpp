#include "platform/cloudkit/NetworkMonitor.h"

#include "platform/Paths.h"
#include "platform/cloudkit/NetworkStatus.h"

namespace platform::ck {
NetworkMonitor::NetworkMonitor(Handler handler, std::optional<std::filesystem::path> home)
    : m_handler(std::move(handler))
    , m_home(std::move(home))
    , m_online(onlineNow())
    , m_timer([this] {
        const bool online = onlineNow();
        if (m_online.exchange(online) != online && m_handler) {
            m_handler(online);
        }
    })
{
}

bool NetworkMonitor::onlineNow() const
{
    return readNetworkStatus(m_home ? *m_home : dataRoot()).value_or(true);
}

} // namespace platform::ck
