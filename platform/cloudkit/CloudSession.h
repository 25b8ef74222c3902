#pragma once

#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/Expected.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ck {

// What a container's parts share: its identifier and the cloud.
class CloudSession {
public:
    // The home is the installation's (its account, device and network
    // files); nothing: the data root at each use.
    CloudSession(std::string containerIdentifier, std::shared_ptr<Backend> backend,
                 std::optional<std::filesystem::path> home = std::nullopt);
    CloudSession(const CloudSession&) = delete;
    CloudSession& operator=(const CloudSession&) = delete;

    const std::string& containerIdentifier() const { return m_containerIdentifier; }
    CloudServer& server() { return m_server; }
    std::filesystem::path home() const;

    // Who this installation is now: the user of its home's account (or the
    // backend's own user, which wins over the account's, logged once) and its
    // device (made on first use). Not authenticated (9) without an available
    // account; the backend's error when it cannot name its user.
    Expected<Caller> caller() const;
    // Why the backend turns every account away: the server refused the login
    // (9) or cannot be used (1); nothing otherwise (an unreachable server is
    // not the account's fault).
    std::optional<Error> accountRefusal() const;
    // The backend's doorbell for the user's pushes; nothing without one.
    std::unique_ptr<PushDoorbell> listenForPushes(std::function<void()> ring) const
    {
        return m_backend->listenForPushes(std::move(ring));
    }

private:
    std::string m_containerIdentifier;
    std::optional<std::filesystem::path> m_home;
    std::shared_ptr<Backend> m_backend;
    mutable std::atomic<bool> m_accountUserIgnoredLogged{false};
    // Over m_backend, which it outlives never: declared after it.
    CloudServer m_server;
};

} // namespace platform::ck
