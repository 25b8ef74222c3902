/*
 * Builds the administration's JSON views of a fault and of the limits; the optional parts of a
 * fault appear only when set.
 */
#include "platform/cloudkit/CloudJson.h"

namespace platform::ck {

nlohmann::json faultJson(const Fault& fault)
{
    // An empty device or no operation shows as "all"; the code appears as its integer value, not
    // its name.
    nlohmann::json object = {
        {"id", fault.faultID},
        {"device", fault.device.empty() ? nlohmann::json("all") : nlohmann::json(fault.device)},
        {"operation",
         fault.operation ? nlohmann::json(operationName(*fault.operation)) : nlohmann::json("all")},
        {"code", static_cast<std::int64_t>(fault.code)},
        {"scope", faultScopeName(fault.scope)},
        {"remaining", fault.remaining},
    };
    // Target, retryAfter and afterPages are left out when empty, unset or zero.
    if (!fault.target.empty()) {
        object["target"] = fault.target;
    }
    if (fault.retryAfterSeconds) {
        object["retryAfter"] = *fault.retryAfterSeconds;
    }
    if (fault.afterPages > 0) {
        object["afterPages"] = fault.afterPages;
    }
    return object;
}

nlohmann::json limitsJson(const Limits& limits)
{
    return {
        {"items", limits.maxItemsPerRequest},
        {"requestBytes", limits.maxRequestBytes},
        {"recordBytes", limits.maxRecordBytes},
        {"defaultQuotaBytes", limits.defaultQuotaBytes},
    };
}

} // namespace platform::ck
