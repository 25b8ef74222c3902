#pragma once

#include "platform/cloudkit/ErrorCode.h"
#include "platform/cloudkit/OperationKind.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::ck {

// What an injected fault fails.
enum class FaultScope {
    // The whole operation fails with the code.
    operation,
    // The item (record, zone or subscription) of the target name fails.
    item,
    // The zone of the target name fails in fetches, and its items in
    // modifications.
    zone,
    // The operation does not complete until the fault is cleared; then it runs.
    hang,
};

// A failure the cloud injects into matching operations until it is cleared
// or used up.
struct Fault {
    std::int64_t faultID = 0;
    // The device it applies to; empty for every device.
    std::string device;
    // The operation it applies to; nothing for every operation.
    std::optional<OperationKind> operation;
    ErrorCode code = ErrorCode::internalError;
    FaultScope scope = FaultScope::operation;
    // The item or zone name of the item and zone scopes.
    std::string target;
    std::optional<double> retryAfterSeconds;
    // Operations it still applies to; -1 for always.
    std::int64_t remaining = -1;
    // In fetches: the pages delivered before the failure.
    std::int64_t afterPages = 0;

    bool appliesTo(std::string_view deviceID, OperationKind kind) const;

    friend bool operator==(const Fault&, const Fault&) = default;
};

// "operation", "item", "zone", "hang".
std::string_view faultScopeName(FaultScope scope);
std::optional<FaultScope> faultScope(std::string_view name);

} // namespace platform::ck
