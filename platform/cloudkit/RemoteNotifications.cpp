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
    // later one overtook is not tried again.
    std::atomic<std::uint64_t> registration{0};
    // Under the mutex.
    RetryPause registrationPause{kFirstRegistrationPause, kLongestRegistrationPause};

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

    // One try of the registration `attempt`; while the cloud cannot be
    // reached it is tried again after a pause, unless the owner went or a
    // later registration or unregistration overtook it.
    void tryToRegister(std::uint64_t attempt, RegistrationCompletion completion)
    {
        auto registered = registerDevice();
        if (!registered && registered.error().unreachable() && open && registration == attempt) {
            double pause = 0;
            {
                std::lock_guard lock(mutex);
                pause = registrationPause.next();
            }
            after(pause, globalQueue(),
                  [self = shared_from_this(), attempt, completion = std::move(completion)] {
                      self->tryToRegister(attempt, completion);
                  });
            return;
        }
        if (registered) {
            {
                std::lock_guard lock(mutex);
                registrationPause.reset();
            }
            // An unregistration that overtook the tries keeps the device quiet.
            if (registration == attempt) {
                startReceiving();
            }
        }
        mainQueue().async([completion = std::move(completion),
                           token = registered ? std::optional(registered.value()) : std::nullopt,
                           error = registered ? std::nullopt : std::optional(registered.error())] {
            completion(token, error);
        });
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
        shared->tryToRegister(attempt, completion);
    });
}

void RemoteNotifications::unregisterForRemoteNotifications()
{
    ++m_shared->registration;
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
