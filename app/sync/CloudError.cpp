#include "app/sync/CloudError.h"

#include <algorithm>
#include <utility>

namespace qm {

using platform::ck::ErrorCode;

CloudError classifyAndRaiseFlags(const platform::ck::Error& error, CloudFailureFlags& flags)
{
    switch (error.code) {
    case ErrorCode::partialFailure:
        return CloudError::conflict;
    case ErrorCode::internalError:
    case ErrorCode::serverRejectedRequest:
    case ErrorCode::invalidArguments:
    case ErrorCode::permissionFailure:
        flags.serverFailure = true;
        return CloudError::serverFailure;
    case ErrorCode::requestRateLimited:
        return CloudError::rateLimit;
    case ErrorCode::zoneBusy:
    case ErrorCode::serviceUnavailable:
        flags.serverFailure = true;
        return CloudError::rateLimit;
    case ErrorCode::networkUnavailable:
    case ErrorCode::networkFailure:
        flags.networkFailure = true;
        return CloudError::networkFailure;
    case ErrorCode::quotaExceeded:
        return CloudError::quotaLimit;
    case ErrorCode::changeTokenExpired:
        return CloudError::tokenExpired;
    case ErrorCode::userDeletedZone:
        return CloudError::userDeletedZone;
    // An operation refused as too large: a smaller batch would pass, so the
    // pass must not send the same one again.
    case ErrorCode::limitExceeded:
        return CloudError::limitExceeded;
    default:
        return CloudError::other;
    }
}

CloudError classifyUploadAndRaiseFlags(const platform::ck::Error& error, CloudFailureFlags& flags)
{
    if (error.code != ErrorCode::partialFailure) {
        return classifyAndRaiseFlags(error, flags);
    }
    const auto anyItem = [&error](ErrorCode code) {
        return std::any_of(error.partialErrorsByItemID.begin(), error.partialErrorsByItemID.end(),
                           [code](const auto& item) { return item.error.code == code; });
    };
    if (anyItem(ErrorCode::serverRecordChanged)) {
        return CloudError::conflict;
    }
    const std::pair<ErrorCode, CloudError> itemClasses[] = {
        {ErrorCode::userDeletedZone, CloudError::userDeletedZone},
        {ErrorCode::quotaExceeded, CloudError::quotaLimit},
        {ErrorCode::limitExceeded, CloudError::limitExceeded},
    };
    for (const auto& [code, errorClass] : itemClasses) {
        if (anyItem(code)) {
            return errorClass;
        }
    }
    return CloudError::conflict;
}

} // namespace qm
