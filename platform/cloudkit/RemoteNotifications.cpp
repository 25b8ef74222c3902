#include "platform/cloudkit/RemoteNotifications.h"

#include "platform/GlobalQueue.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/DeviceIdentity.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/PollTimer.h"

#include <atomic>
#include <mutex>

namespace platform::ck {

struct RemoteNotifications::Shared : std::enable_shared_from_this<Shared> {
    std::shared_ptr<CloudSession> session;
    Receiver receiver;
    // Cleared when the owner goes: nothing is handed over or started after.
    std::atomic<bool> open{true};
    std::mutex mutex;
    // With a doorbell, the timer only watches the network switch.
    std::unique_ptr<PushDoorbell> doorbell;
    std::unique_ptr<PollTimer> timer;
    // Of the timer's task, which runs one at a time.
    NetworkSwitch networkSeen;

    // Starts receiving unless the owner is gone or it already receives.
    void startReceiving()
    {
        std::lock_guard lock(mutex);
        if (open && !timer) {
            // Both live inside this object, so their tasks may use it.
            doorbell = session->listenForPushes([this] { receive(); });
            networkSeen = readNetworkSwitch(session->home());
            timer = std::make_unique<PollTimer>([this] { poll(); });
        }
    }

    void stopReceiving()
    {
        std::lock_guard lock(mutex);
        timer.reset();
        doorbell.reset();
    }

    // Without a doorbell, looks for pushes; with one, only when the network
    // comes back, as the doorbell rang in vain meanwhile.
    void poll()
    {
        if (!doorbell) {
            return receive();
        }
        const auto now = readNetworkSwitch(session->home());
        const auto states = networkStatesBetween(networkSeen, now);
        networkSeen = now;
        if (!states.empty() && states.back()) {
            receive();
        }
    }

    // Takes the pushes waiting for the device and hands each to the main queue.
    void receive()
    {
        if (!isNetworkOnline(session->home())) {
            return;
        }
        const auto caller = session->caller();
        const auto pushes = caller ? session->server().takePushes(*caller)
                                   : Expected<std::vector<std::string>>(caller.error());
        if (!pushes) {
            return;
        }
        for (const auto& subscriptionID : pushes.value()) {
            RemoteNotification notification{session->containerIdentifier(), subscriptionID};
            mainQueue().async([self = shared_from_this(), notification = std::move(notification)] {
                if (self->open && self->receiver) {
                    self->receiver(notification);
                }
            });
        }
    }
};

RemoteNotifications::RemoteNotifications(std::shared_ptr<CloudSession> session, Receiver receiver)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->session = std::move(session);
    m_shared->receiver = std::move(receiver);
}

RemoteNotifications::~RemoteNotifications()
{
    m_shared->open = false;
    m_shared->stopReceiving();
}

void RemoteNotifications::registerForRemoteNotifications(RegistrationCompletion completion)
{
    globalQueue().async([shared = m_shared, completion = std::move(completion)] {
        const auto finish = [&](std::optional<std::vector<std::uint8_t>> token,
                                std::optional<Error> error) {
            mainQueue().async([completion, token = std::move(token), error = std::move(error)] {
                completion(token, error);
            });
        };
        if (!isNetworkOnline(shared->session->home())) {
            return finish(std::nullopt, Error::make(ErrorCode::networkUnavailable));
        }
        const auto caller = shared->session->caller();
        if (!caller) {
            return finish(std::nullopt, caller.error());
        }
        const auto device = deviceIdentity(shared->session->home());
        if (!device) {
            return finish(std::nullopt,
                          Error::make(ErrorCode::internalError, "the device cannot be kept"));
        }
        if (auto error = shared->session->server().registerDevice(*caller, device->pushToken)) {
            return finish(std::nullopt, std::move(error));
        }
        shared->startReceiving();
        finish(device->pushToken, std::nullopt);
    });
}

void RemoteNotifications::unregisterForRemoteNotifications()
{
    m_shared->stopReceiving();
    globalQueue().async([shared = m_shared] {
        const auto caller = shared->session->caller();
        const auto error = caller ? shared->session->server().unregisterDevice(*caller)
                                  : std::optional<Error>(caller.error());
        if (error) {
            cloudLog().error("The device could not be unregistered: " + error->description());
        }
    });
}

} // namespace platform::ck
