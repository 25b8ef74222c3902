/*
 * Builds cloud errors with fixed messages and looks into their parts. Error::make prefixes any
 * detail with the code's message. description formats the code and message for logs. unreachable
 * groups the two network codes. The partial-error lookups scan the per-item and per-zone lists
 * through one shared template.
 */
#include "platform/cloudkit/Error.h"

#include <algorithm>

namespace platform::ck {
namespace {

template <class ItemID>
const Error* findPartialError(const std::vector<PartialError<ItemID>>& errors, const ItemID& itemID)
{
    // A linear scan; if the list names an item twice, its first entry wins.
    const auto found = std::find_if(errors.begin(), errors.end(),
                                    [&](const auto& partial) { return partial.itemID == itemID; });
    return found == errors.end() ? nullptr : &found->error;
}

} // namespace

std::string_view errorMessage(ErrorCode code)
{
    // Every enumerator has a case, so the fallback after the switch serves only values outside the
    // enumeration, such as an injected fault's code.
    switch (code) {
    case ErrorCode::internalError:
        return "Internal error";
    case ErrorCode::partialFailure:
        return "Some items failed";
    case ErrorCode::networkUnavailable:
        return "Network unavailable";
    case ErrorCode::networkFailure:
        return "Network failure";
    case ErrorCode::serviceUnavailable:
        return "Service unavailable";
    case ErrorCode::requestRateLimited:
        return "Request rate limited";
    case ErrorCode::notAuthenticated:
        return "No iCloud account is available";
    case ErrorCode::permissionFailure:
        return "Permission failure";
    case ErrorCode::unknownItem:
        return "Record not found";
    case ErrorCode::invalidArguments:
        return "Invalid arguments";
    case ErrorCode::serverRecordChanged:
        return "The record was changed on the server";
    case ErrorCode::serverRejectedRequest:
        return "The server rejected the request";
    case ErrorCode::operationCancelled:
        return "Operation cancelled";
    case ErrorCode::changeTokenExpired:
        return "The change token expired";
    case ErrorCode::batchRequestFailed:
        return "Another item of the atomic batch failed";
    case ErrorCode::zoneBusy:
        return "Zone busy";
    case ErrorCode::quotaExceeded:
        return "Quota exceeded";
    case ErrorCode::zoneNotFound:
        return "Zone not found";
    case ErrorCode::limitExceeded:
        return "Limit exceeded";
    case ErrorCode::userDeletedZone:
        return "The user deleted the zone";
    }
    return "Cloud error";
}

Error Error::make(ErrorCode code, std::string_view detail)
{
    std::string message(errorMessage(code));
    // Example: make(permissionFailure, "this cloud keeps no public database") gives "Permission
    // failure: this cloud keeps no public database"; an empty detail gives just "Permission
    // failure".
    if (!detail.empty()) {
        message += ": ";
        message += detail;
    }
    Error error;
    error.code = code;
    error.message = std::move(message);
    return error;
}

const Error* Error::partialErrorForItem(const RecordID& recordID) const
{
    return findPartialError(partialErrorsByItemID, recordID);
}

const Error* Error::partialErrorForZone(const RecordZoneID& zoneID) const
{
    return findPartialError(partialErrorsByZoneID, zoneID);
}

bool Error::unreachable() const
{
    return code == ErrorCode::networkUnavailable || code == ErrorCode::networkFailure;
}

std::string Error::description() const
{
    std::string text = "<";
    // The code prints as its number: networkUnavailable made without a detail gives <CKErrorDomain
    // Code=3 "Network unavailable">.
    text.append(kErrorDomain).append(" Code=").append(std::to_string(static_cast<long>(code)));
    return text.append(" \"").append(message).append("\">");
}

} // namespace platform::ck
