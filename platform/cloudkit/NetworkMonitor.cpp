#include "platform/cloudkit/NetworkMonitor.h"

#include "platform/Paths.h"
#include "platform/cloudkit/NetworkStatus.h"

namespace platform::ck {
namespace {

bool onlineNow()
{
    return readNetworkStatus(dataRoot()).value_or(true);
}

} // namespace

NetworkMonitor::NetworkMonitor(Handler handler)
    : m_handler(std::move(handler))
    , m_online(onlineNow())
    , m_timer([this] {
        const bool online = onlineNow();
        if (m_online.exchange(online) != online && m_handler) {
            m_handler(online);
        }
    })
{
}

} // namespace platform::ck
