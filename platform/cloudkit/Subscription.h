#pragma once

#include <string>

namespace platform::ck {

// What a push of a subscription asks the receiving device to do.
struct NotificationInfo {
    // A silent push that only says that something changed.
    bool shouldSendContentAvailable = false;
    std::string soundName;

    friend bool operator==(const NotificationInfo&, const NotificationInfo&) = default;
};

// A database subscription: every change in any zone of the user's private
// database pushes to the user's other devices.
struct Subscription {
    std::string subscriptionID;
    NotificationInfo notificationInfo;

    friend bool operator==(const Subscription&, const Subscription&) = default;
};

} // namespace platform::ck
