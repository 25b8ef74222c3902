#pragma once

#include <optional>
#include <string_view>

namespace platform::ck {

// The operations of the cloud, as faults name them.
enum class OperationKind {
    modifyRecordZones,
    modifySubscriptions,
    fetchSubscriptions,
    modifyRecords,
    fetchDatabaseChanges,
    fetchRecordZoneChanges,
};

// "modifyZones", "modifySubscriptions", "fetchSubscriptions",
// "modifyRecords", "fetchDatabaseChanges", "fetchZoneChanges".
std::string_view operationName(OperationKind kind);
std::optional<OperationKind> operationKind(std::string_view name);

} // namespace platform::ck
