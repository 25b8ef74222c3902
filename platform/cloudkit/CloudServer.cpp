/*
 * Runs the cloud's fault check and its push-device calls, each as one backend transaction. Devices
 * and their waiting pushes are kept per scope and device.
 */
#include "platform/cloudkit/CloudServer.h"

#include "platform/cloudkit/CloudServerSupport.h"

#include <algorithm>

namespace platform::ck {

using namespace detail;

CloudServer::CloudServer(Backend& backend)
    : m_backend(backend)
{
}

Expected<bool> CloudServer::isHung(const Caller& caller, OperationKind kind)
{
    return transactExpected<bool>(m_backend, [&](BackendTransaction& tx) -> Expected<bool> {
        const auto faults = tx.faults();
        // True when any hang fault applies to this device and kind; faults of other scopes are
        // ignored here.
        return std::any_of(faults.begin(), faults.end(), [&](const Fault& fault) {
            return fault.scope == FaultScope::hang && fault.appliesTo(caller.device, kind);
        });
    });
}

std::optional<Error> CloudServer::registerDevice(const Caller& caller,
                                                 std::span<const std::uint8_t> pushToken)
{
    return m_backend.transact(
        [&](BackendTransaction& tx) { tx.putDevice(caller.scope, caller.device, pushToken); });
}

std::optional<Error> CloudServer::unregisterDevice(const Caller& caller)
{
    return m_backend.transact([&](BackendTransaction& tx) {
        tx.removeDevice(caller.scope, caller.device);
        // Its waiting pushes go in the same transaction, so none outlives the device.
        tx.removePushes(caller.scope, caller.device);
    });
}

Expected<std::vector<std::string>> CloudServer::takePushes(const Caller& caller)
{
    return transactExpected<std::vector<std::string>>(
        m_backend, [&](BackendTransaction& tx) -> Expected<std::vector<std::string>> {
            auto pushes = tx.pushes(caller.scope, caller.device);
            // Read and removed in one transaction, so each push is handed out once; the removal is
            // skipped when nothing waits.
            if (!pushes.empty()) {
                tx.removePushes(caller.scope, caller.device);
            }
            return pushes;
        });
}

} // namespace platform::ck
