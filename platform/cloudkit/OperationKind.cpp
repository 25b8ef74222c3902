/*
 * Maps each operation kind to the name faults use and back, through one six-entry table that
 * serves both directions.
 */
#include "platform/cloudkit/OperationKind.h"

#include "platform/cloudkit/EnumNames.h"

namespace platform::ck {
namespace {

// Two names differ from the enum: modifyRecordZones is "modifyZones", and fetchRecordZoneChanges
// is "fetchZoneChanges".
constexpr EnumNames<OperationKind, 6> kNames({{
    {OperationKind::modifyRecordZones, "modifyZones"},
    {OperationKind::modifySubscriptions, "modifySubscriptions"},
    {OperationKind::fetchSubscriptions, "fetchSubscriptions"},
    {OperationKind::modifyRecords, "modifyRecords"},
    {OperationKind::fetchDatabaseChanges, "fetchDatabaseChanges"},
    {OperationKind::fetchRecordZoneChanges, "fetchZoneChanges"},
}});

} // namespace

std::string_view operationName(OperationKind kind)
{
    return kNames.name(kind);
}

std::optional<OperationKind> operationKind(std::string_view name)
{
    return kNames.value(name);
}

} // namespace platform::ck
