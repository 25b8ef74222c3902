// The registration for the cloud's pushes and their relay.

#include "app/sync/CloudController.h"

namespace qm {

void CloudController::setRemoteNotificationCallbacks(RemoteNotificationCallbacks callbacks)
{
    std::lock_guard lock(m_pushMutex);
    m_pushCallbacks = std::move(callbacks);
}

void CloudController::changeNotificationRegistration(bool registration)
{
    if (!registration) {
        if (m_remoteNotifications) {
            m_remoteNotifications->unregisterForRemoteNotifications();
        }
        return;
    }
    if (!m_remoteNotifications) {
        m_remoteNotifications = std::make_unique<platform::ck::RemoteNotifications>(
            m_container->session(),
            m_guard([this](const platform::ck::RemoteNotification& notification) {
                receiveRemoteNotification(notification);
            }));
    }
    // A cloud that cannot be reached is asked again until it answers; a
    // registration refused leaves the device without pushes until the next
    // launch, and the passes still run on every other request.
    m_remoteNotifications->registerForRemoteNotifications(
        m_guard([this](const std::optional<std::vector<std::uint8_t>>& deviceToken,
                       const std::optional<platform::ck::Error>&) {
            if (!deviceToken) {
                return;
            }
            std::function<void(std::vector<std::uint8_t>)> didRegister;
            {
                std::lock_guard lock(m_pushMutex);
                didRegister = m_pushCallbacks.didRegister;
            }
            if (didRegister) {
                didRegister(*deviceToken);
            }
        }));
}

void CloudController::receiveRemoteNotification(
    const platform::ck::RemoteNotification& notification)
{
    std::function<void(platform::PlistDictionary)> didReceive;
    {
        std::lock_guard lock(m_pushMutex);
        didReceive = m_pushCallbacks.didReceive;
    }
    if (didReceive) {
        didReceive(platform::PlistDictionary{
            {"containerIdentifier", notification.containerIdentifier},
            {"subscriptionID", notification.subscriptionID},
        });
    }
}

} // namespace qm
