#pragma once

#include <cstdint>
#include <string_view>

namespace platform::ck {

// The codes of the cloud's error domain, numbered as the platform numbers
// them. Other values (an injected fault's code) are carried unchanged.
enum class ErrorCode : std::int64_t {
    internalError = 1,
    partialFailure = 2,
    networkUnavailable = 3,
    networkFailure = 4,
    serviceUnavailable = 6,
    requestRateLimited = 7,
    notAuthenticated = 9,
    permissionFailure = 10,
    unknownItem = 11,
    invalidArguments = 12,
    serverRecordChanged = 14,
    serverRejectedRequest = 15,
    operationCancelled = 20,
    changeTokenExpired = 21,
    batchRequestFailed = 22,
    zoneBusy = 23,
    quotaExceeded = 25,
    zoneNotFound = 26,
    limitExceeded = 27,
    userDeletedZone = 28,
};

inline constexpr std::string_view kErrorDomain = "CKErrorDomain";

// The fixed message of a code ("Network unavailable"); a general one for
// codes without a name.
std::string_view errorMessage(ErrorCode code);

} // namespace platform::ck
