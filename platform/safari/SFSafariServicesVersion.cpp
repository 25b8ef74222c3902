#include "platform/safari/SFSafariServicesVersion.h"

#include "platform/System.h"
#include "platform/safari/SafariHostConnection.h"

namespace platform {

std::optional<std::int64_t> SFSafariServicesVersion()
{
    // When hosted, only the hello's value counts, even if the hello sent none. The system level is
    // the fallback only without a connection.
    if (const auto connection = SafariHostConnection::current()) {
        return connection->facts().servicesVersion;
    }
    return safariServicesLevel();
}

} // namespace platform
