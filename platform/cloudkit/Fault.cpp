/*
 * Decides which operations a fault matches and names fault scopes in both directions through one
 * table.
 */
#include "platform/cloudkit/Fault.h"

#include "platform/cloudkit/EnumNames.h"

namespace platform::ck {
namespace {

constexpr EnumNames<FaultScope, 4> kScopeNames({{
    {FaultScope::operation, "operation"},
    {FaultScope::item, "item"},
    {FaultScope::zone, "zone"},
    {FaultScope::hang, "hang"},
}});

} // namespace

bool Fault::appliesTo(std::string_view deviceID, OperationKind kind) const
{
    // An empty device and an unset operation each match anything; both conditions must hold.
    return (device.empty() || device == deviceID) && (!operation || *operation == kind);
}

std::string_view faultScopeName(FaultScope scope)
{
    return kScopeNames.name(scope);
}

std::optional<FaultScope> faultScope(std::string_view name)
{
    return kScopeNames.value(name);
}

} // namespace platform::ck
