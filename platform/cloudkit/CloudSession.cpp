/*
 * Builds the session a container's parts share over one backend, and answers who this installation
 * is and whether the backend turns accounts away. caller reads the home's account file, asks the
 * backend for its own user, and pairs the winning user with the device identity kept in the same
 * home. accountRefusal asks only the backend. The home is resolved at each call, so a session
 * without one follows the data root.
 */
#include "platform/cloudkit/CloudSession.h"

#include "platform/Paths.h"
#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/DeviceIdentity.h"

namespace platform::ck {

CloudSession::CloudSession(std::string containerIdentifier, std::shared_ptr<Backend> backend,
                           std::optional<std::filesystem::path> home)
    : m_containerIdentifier(std::move(containerIdentifier))
    , m_home(std::move(home))
    , m_backend(std::move(backend))
    , m_server(*m_backend)
{
}

std::filesystem::path CloudSession::home() const
{
    return m_home ? *m_home : dataRoot();
}

Expected<Caller> CloudSession::caller() const
{
    const auto home = this->home();
    const auto account = readAccount(home);
    if (!account) {
        return Error::make(ErrorCode::notAuthenticated, account.error().message);
    }
    if (account->status != AccountStatus::available) {
        return Error::make(ErrorCode::notAuthenticated);
    }
    auto serverUser = m_backend->serverUser();
    if (!serverUser) {
        return serverUser.error();
    }
    // The exchange makes the mismatch line appear at most once per session, even across threads;
    // later mismatches stay silent.
    if (serverUser->has_value() && **serverUser != account->user &&
        !m_accountUserIgnoredLogged.exchange(true)) {
        cloudLog().info("The account's user \"" + account->user +
                        "\" is ignored: the cloud serves \"" + **serverUser + "\"");
    }
    const auto device = deviceIdentity(home);
    // A device identity that cannot be made or written leaves the device ID empty rather than
    // failing the call.
    return Caller{{m_containerIdentifier, serverUser->value_or(account->user)},
                  device ? device->deviceID : std::string()};
}

std::optional<Error> CloudSession::accountRefusal() const
{
    auto serverUser = m_backend->serverUser();
    // Unreachable errors (3 or 4) give nothing, so only errors such as a refused login count as a
    // refusal.
    if (serverUser || serverUser.error().code == ErrorCode::networkUnavailable ||
        serverUser.error().code == ErrorCode::networkFailure) {
        return std::nullopt;
    }
    return serverUser.error();
}

} // namespace platform::ck
