#include "platform/cloudkit/RemoteNotifications.h"

#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/DeviceIdentity.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/PollTimer.h"
#include "platform/cloudkit/RetryPause.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform::ck {
namespace {

constexpr double kFirstRegistrationPause = 1;
constexpr double kLongestRegistrationPause = 30;

} // namespace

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
    // Counts the registrations and unregistrations asked for: a try that a
    // later one overtook no longer asks the cloud.
    std::atomic<std::uint64_t> registration{0};
    // Under the mutex.
    RetryPause registrationPause{kFirstRegistrationPause, kLongestRegistrationPause};
    // Held while the cloud is asked to register or unregister the device, so
    // that a try checks it is still current and registers before a later
    // unregistration reaches the cloud.
    std::mutex cloudTurn;

    bool current(std::uint64_t attempt) const { return open && registration == attempt; }

    // Starts receiving for the registration `attempt` unless it was
    // overtaken, the owner is gone or it already receives.
    void startReceiving(std::uint64_t attempt)
    {
        std::lock_guard lock(mutex);
        if (current(attempt) && !timer) {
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

    // Registers the device with the cloud; its push token, or the error.
    Expected<std::vector<std::uint8_t>> registerDevice()
    {
        if (!isNetworkOnline(session->home())) {
            return Error::make(ErrorCode::networkUnavailable);
        }
        const auto caller = session->caller();
        if (!caller) {
            return caller.error();
        }
        const auto device = deviceIdentity(session->home());
        if (!device) {
            return Error::make(ErrorCode::internalError, "the device cannot be kept");
        }
        if (auto error = session->server().registerDevice(*caller, device->pushToken)) {
            return std::move(*error);
        }
        return device->pushToken;
    }

    // One try of the registration `attempt`, unless the owner went or a later
    // registration or unregistration overtook it: its completion then gets
    // the last try's error. While the cloud cannot be reached it is tried
    // again after a pause.
    void tryToRegister(std::uint64_t attempt, RegistrationCompletion completion,
                       std::optional<Error> lastError)
    {
        std::unique_lock turn(cloudTurn);
        if (!current(attempt)) {
            turn.unlock();
            return complete(std::move(completion), std::nullopt,
                            lastError ? std::move(*lastError)
                                      : Error::make(ErrorCode::operationCancelled));
        }
        auto registered = registerDevice();
        turn.unlock();
        if (registered) {
            {
                std::lock_guard lock(mutex);
                registrationPause.reset();
            }
            startReceiving(attempt);
        } else if (registered.error().unreachable() && current(attempt)) {
            double pause = 0;
            {
                std::lock_guard lock(mutex);
                pause = registrationPause.next();
            }
            after(
                pause, globalQueue(),
                [self = shared_from_this(), attempt, completion = std::move(completion),
                 error = registered.error()] { self->tryToRegister(attempt, completion, error); });
            return;
        }
        complete(std::move(completion),
                 registered ? std::optional(registered.value()) : std::nullopt,
                 registered ? std::nullopt : std::optional(registered.error()));
    }

    static void complete(RegistrationCompletion completion,
                         std::optional<std::vector<std::uint8_t>> token, std::optional<Error> error)
    {
        mainQueue().async([completion = std::move(completion), token = std::move(token),
                           error = std::move(error)] { completion(token, error); });
    }

    // The device's unregistration, in turn with the registration's tries.
    void unregisterDevice()
    {
        std::lock_guard turn(cloudTurn);
        const auto caller = session->caller();
        const auto error = caller ? session->server().unregisterDevice(*caller)
                                  : std::optional<Error>(caller.error());
        if (error) {
            cloudLog().error("The device could not be unregistered: " + error->description());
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
    const auto attempt = ++m_shared->registration;
    globalQueue().async([shared = m_shared, attempt, completion = std::move(completion)] {
        shared->tryToRegister(attempt, completion, std::nullopt);
    });
}

void RemoteNotifications::unregisterForRemoteNotifications()
{
    ++m_shared->registration;
    m_shared->stopReceiving();
    globalQueue().async([shared = m_shared] { shared->unregisterDevice(); });
}

} // namespace platform::ck
