#include "platform/cloudkit/AccountMonitor.h"

#include "platform/Paths.h"

namespace platform::ck {

AccountMonitor::AccountMonitor(NotificationSender sender)
    : m_sender(sender)
    , m_seen(look())
    , m_timer([this] {
        auto now = look();
        if (now == m_seen) {
            return;
        }
        m_seen = std::move(now);
        defaultCenter().post(std::string(kAccountChangedNotification), m_sender);
    })
{
}

AccountMonitor::Seen AccountMonitor::look()
{
    auto account = readAccount(dataRoot());
    return account ? Seen(std::move(account.value())) : std::nullopt;
}

} // namespace platform::ck
