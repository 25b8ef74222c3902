#pragma once

#include "platform/cloudkit/CloudSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ck {

// A push of a database subscription: something changed in the user's
// private database on another device.
struct RemoteNotification {
    std::string containerIdentifier;
    std::string subscriptionID;

    friend bool operator==(const RemoteNotification&, const RemoteNotification&) = default;
};

// The program's registration for the pushes of a container. Registered, the
// installation's device receives one push per subscription of the user for
// changes that other devices commit (at most one waiting per subscription);
// it looks for them when the backend's doorbell rings (and when the network
// comes back), or without a doorbell every kCloudPollSeconds on the dispatch
// clock, only while the network is up, and hands each to the receiver on the
// main queue.
// Pushes wait in the cloud while the device is offline or not running.
// Made and destroyed on the main thread.
class RemoteNotifications {
public:
    using Receiver = std::function<void(const RemoteNotification&)>;
    // The device's push token, or the error.
    using RegistrationCompletion = std::function<void(
        const std::optional<std::vector<std::uint8_t>>&, const std::optional<Error>&)>;

    RemoteNotifications(std::shared_ptr<CloudSession> session, Receiver receiver);
    ~RemoteNotifications();
    RemoteNotifications(const RemoteNotifications&) = delete;
    RemoteNotifications& operator=(const RemoteNotifications&) = delete;

    // Registers the installation's device (made and kept in the home on first
    // use) with the cloud and starts receiving; the completion runs once, on
    // the main queue, with the 32-byte push token, or with the error (no
    // account: 9). While the cloud cannot be reached (network down or server
    // away: 3, 4) the registration is tried again after a pause on the
    // dispatch clock, 1 s doubling up to 30 s, and the completion waits for
    // its outcome; a later registration or unregistration, or the owner's
    // end, stops the tries before they ask the cloud again (the completion
    // then gets the last error, or operation cancelled 20 before the first).
    void registerForRemoteNotifications(RegistrationCompletion completion);
    // Stops receiving and registering; the cloud forgets the device and its
    // waiting pushes.
    void unregisterForRemoteNotifications();

private:
    // Shared with the work on other threads, which may outlive this object.
    struct Shared;

    std::shared_ptr<Shared> m_shared;
};

} // namespace platform::ck
