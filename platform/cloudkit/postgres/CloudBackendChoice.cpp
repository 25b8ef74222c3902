/*
 * Picks the cloud backend. An unset or empty QUILLMERE_CLOUD_URL gives openDefaultBackend, a
 * server address gives a PostgresBackend, and any other address gives a RefusedBackend, whose
 * every operation fails with an internal error.
 */
#include "platform/cloudkit/postgres/CloudBackendChoice.h"

#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/postgres/PostgresBackend.h"
#include "platform/cloudkit/postgres/ServerAddress.h"

#include <cstdlib>

namespace platform::ck {
namespace {

constexpr const char* kRefusal =
    "the cloud's address is not a postgresql:// or postgres:// one; the cloud is off";

// A cloud address that names no server: nothing can be done.
class RefusedBackend final : public Backend {
public:
    // The refusal is logged when the backend is built, so each call of openServerBackend with a
    // bad address logs it again.
    RefusedBackend() { cloudLog().error(kRefusal); }

    std::optional<Error> transact(const Work&) override { return refusal(); }
    std::string location() const override { return "a refused cloud address"; }
    Expected<std::optional<std::string>> serverUser() override { return refusal(); }

private:
    static Error refusal() { return Error::make(ErrorCode::internalError, kRefusal); }
};

} // namespace

std::shared_ptr<Backend> openCloudBackend()
{
    const char* url = std::getenv(kCloudUrlVariable);
    if (!url || !*url) {
        return openDefaultBackend();
    }
    return openServerBackend(url, ServerAccess::client);
}

std::shared_ptr<Backend> openServerBackend(const std::string& url, ServerAccess access)
{
    if (!isServerUrl(url)) {
        return std::make_shared<RefusedBackend>();
    }
    // The access level goes to the backend unchanged; openCloudBackend always passes
    // ServerAccess::client.
    return std::make_shared<PostgresBackend>(url, access);
}

} // namespace platform::ck
