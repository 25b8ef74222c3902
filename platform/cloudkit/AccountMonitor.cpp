/*
 * Compares each poll's account with the one last seen, and posts the change notification only when
 * they differ. An unreadable account is stored as nothing, so a file that stays unreadable posts
 * once, when it becomes so.
 */
#include "platform/cloudkit/AccountMonitor.h"

namespace platform::ck {

AccountMonitor::AccountMonitor(NotificationSender sender,
                               std::function<std::filesystem::path()> home)
    : m_sender(sender)
    , m_home(std::move(home))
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

AccountMonitor::Seen AccountMonitor::look() const
{
    auto account = readAccount(m_home());
    return account ? Seen(std::move(account.value())) : std::nullopt;
}

} // namespace platform::ck
