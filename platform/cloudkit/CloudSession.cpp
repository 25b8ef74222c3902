#include "platform/cloudkit/CloudSession.h"

#include "platform/Paths.h"
#include "platform/cloudkit/Account.h"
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
    const auto device = deviceIdentity(home);
    return Caller{{m_containerIdentifier, account->user},
                  device ? device->deviceID : std::string()};
}

} // namespace platform::ck
