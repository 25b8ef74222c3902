/*
 * Maps a cloud operation's error to the class that sync acts on, and raises the shared failure
 * flags as a side effect. classifyAndRaiseFlags looks only at the top-level code.
 * classifyUploadAndRaiseFlags looks inside a partial failure's per-item errors and hands every
 * other code to classifyAndRaiseFlags. Neither function ever clears a flag, so a raised flag stays
 * set until a start, a stop or a returning network resets it.
 */
#include "app/sync/CloudError.h"

#include <algorithm>
#include <utility>

namespace qm {

using platform::ck::ErrorCode;

CloudError classifyAndRaiseFlags(const platform::ck::Error& error, CloudFailureFlags& flags)
{
    switch (error.code) {
    case ErrorCode::partialFailure:
        return CloudError::CloudErrorConflict;
    case ErrorCode::internalError:
    case ErrorCode::serverRejectedRequest:
    case ErrorCode::invalidArguments:
    case ErrorCode::permissionFailure:
        // Only refusals and faults on the server side raise the server flag. A plain rate limit,
        // in the next case, raises none, so new passes can still be queued and simply wait.
        flags.serverFailure = true;
        return CloudError::CloudErrorServerFailure;
    case ErrorCode::requestRateLimited:
        return CloudError::CloudErrorRateLimit;
    case ErrorCode::zoneBusy:
    case ErrorCode::serviceUnavailable:
        // These share the rate-limit class, so the pass waits and asks again, but they also raise
        // the server flag, which stops further passes from being queued.
        flags.serverFailure = true;
        return CloudError::CloudErrorRateLimit;
    case ErrorCode::networkUnavailable:
    case ErrorCode::networkFailure:
        flags.networkFailure = true;
        return CloudError::CloudErrorNetworkFailure;
    case ErrorCode::quotaExceeded:
        return CloudError::CloudErrorQuotaLimit;
    case ErrorCode::changeTokenExpired:
        return CloudError::CloudErrorTokenExpired;
    case ErrorCode::userDeletedZone:
        return CloudError::CloudErrorUserDeletedZone;
    case ErrorCode::zoneNotFound:
        return CloudError::CloudErrorZoneNotFound;
    // An operation refused as too large: a smaller batch would pass, so the
    // pass must not send the same one again.
    case ErrorCode::limitExceeded:
        return CloudError::CloudErrorLimitExceeded;
    default:
        return CloudError::CloudErrorOther;
    }
}

CloudError classifyUploadAndRaiseFlags(const platform::ck::Error& error, CloudFailureFlags& flags)
{
    // Only a partial failure gets the per-item inspection below; every other code is classified as
    // for any operation.
    if (error.code != ErrorCode::partialFailure) {
        return classifyAndRaiseFlags(error, flags);
    }
    const auto anyItem = [&error](ErrorCode code) {
        return std::any_of(error.partialErrorsByItemID.begin(), error.partialErrorsByItemID.end(),
                           [code](const auto& item) { return item.error.code == code; });
    };
    // A changed server record outranks every other item code: a batch with one serverRecordChanged
    // item and one quotaExceeded item is a conflict, not a quota limit.
    if (anyItem(ErrorCode::serverRecordChanged)) {
        return CloudError::CloudErrorConflict;
    }
    // The order of this table decides mixed batches: items with both zoneNotFound and
    // quotaExceeded give the zone-not-found class.
    const std::pair<ErrorCode, CloudError> itemClasses[] = {
        {ErrorCode::userDeletedZone, CloudError::CloudErrorUserDeletedZone},
        {ErrorCode::zoneNotFound, CloudError::CloudErrorZoneNotFound},
        {ErrorCode::quotaExceeded, CloudError::CloudErrorQuotaLimit},
        {ErrorCode::limitExceeded, CloudError::CloudErrorLimitExceeded},
    };
    for (const auto& [code, errorClass] : itemClasses) {
        if (anyItem(code)) {
            return errorClass;
        }
    }
    // A partial failure whose items match none of the codes above, including one with an empty
    // item map, falls back to conflict. No path for a partial failure raises a flag.
    return CloudError::CloudErrorConflict;
}

} // namespace qm
