#pragma once

#include "platform/Observation.h"
#include "platform/PlistValue.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The identity of a notification's sender: an address compared, never read.
using NotificationSender = const void*;

struct Notification {
    std::string name;
    NotificationSender object = nullptr;
    PlistDictionary userInfo;
};

// The in-process notification centre. Notifications are delivered
// synchronously on the poster's thread to the observers registered for the
// name (and, when they asked for one, the sender), in registration order.
// Observers may be added and removed from any thread, also from inside a
// delivery.
class NotificationCenter {
    struct State;
    struct Observer;

public:
    using Handler = std::function<void(const Notification&)>;

    using Observation = platform::Observation;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // A sender of nullptr observes the name from every sender.
    [[nodiscard]] Observation addObserver(std::string name, NotificationSender sender,
                                          Handler handler);

    void post(std::string name, NotificationSender object = nullptr, PlistDictionary userInfo = {});
    void post(const Notification& notification);

private:
    std::shared_ptr<State> m_state;
};

NotificationCenter& defaultCenter();

} // namespace platform
