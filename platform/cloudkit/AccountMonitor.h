#pragma once

#include "platform/NotificationCenter.h"
#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/PollTimer.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace platform::ck {

// Posted on the default notification centre when the account of the
// installation changes (its status, its user, or whether it can be read).
inline constexpr std::string_view kAccountChangedNotification = "CKAccountChangedNotification";

// Looks at the home's account file every kCloudPollSeconds and posts
// kAccountChangedNotification (sender: the given object) on each change.
class AccountMonitor {
public:
    AccountMonitor(NotificationSender sender, std::function<std::filesystem::path()> home);

private:
    // The account as last seen; nothing when it could not be read.
    using Seen = std::optional<Account>;
    Seen look() const;

    NotificationSender m_sender;
    std::function<std::filesystem::path()> m_home;
    Seen m_seen;
    // Last: it runs look() and reads the members above.
    PollTimer m_timer;
};

} // namespace platform::ck
