#pragma once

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

public:
    using Handler = std::function<void(const Notification&)>;

    // Keeps an observer registered while it lives. After reset() or the
    // destructor returns, the handler is not called again and no delivery on
    // another thread is still running it.
    class Observation {
    public:
        Observation() = default;
        Observation(Observation&& other) noexcept = default;
        Observation& operator=(Observation&& other) noexcept;
        ~Observation();
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;

        void reset();

    private:
        friend class NotificationCenter;
        struct Observer;
        Observation(std::weak_ptr<State> center, std::shared_ptr<Observer> observer);

        std::weak_ptr<State> m_center;
        std::shared_ptr<Observer> m_observer;
    };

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
