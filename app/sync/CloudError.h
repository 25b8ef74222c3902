#pragma once

#include "platform/cloudkit/Error.h"

#include <atomic>
#include <cstdint>

namespace qm {

// The class of a cloud failure as sync sees it; what each caller does with
// it:
// - the subscription save of a turn-on takes `CloudErrorConflict` as success and any
//   other class as a failed turn-on;
// - a pass's upload: `CloudErrorConflict` runs the fetch as a conflict pass,
//   `CloudErrorRateLimit` raises the next pass's delay by the retry-after wait and asks
//   again, `CloudErrorLimitExceeded` halves the batch and asks again,
//   `CloudErrorZoneNotFound` makes the zone again with the whole store journalled
//   for it and asks again; any other class ends the pass failed;
// - a pass's fetch: `CloudErrorTokenExpired` clears every change token and asks again;
//   any other class ends the pass failed;
// - the merge classifies only to raise the failure flags.
// - a store of this machine that fails inside a pass ends it as
//   `CloudErrorLocalFailure` and asks again after a short wait, raising no flag.
// A pass that ended with anything but `CloudErrorNone` commits no change token; at the
// end of the queue it fails a pending turn-on or turn-off, and
// `CloudErrorUserDeletedZone` turns sync off.
enum class CloudError : std::int64_t {
    // No error: the class a sync pass starts with.
    CloudErrorNone = 1,
    // Some items failed (a partial failure); they are handled one by one.
    CloudErrorConflict = 2,
    CloudErrorServerFailure = 3,
    // Try again later, after the retry-after wait when the error has one.
    CloudErrorRateLimit = 4,
    CloudErrorNetworkFailure = 5,
    // A request over the cloud's limits: the pass halves its batch.
    CloudErrorLimitExceeded = 6,
    CloudErrorQuotaLimit = 7,
    CloudErrorTokenExpired = 8,
    CloudErrorUserDeletedZone = 9,
    CloudErrorOther = 10,
    // A store of this machine failed inside the pass: never the cloud's
    // class, and never the result of a classification.
    CloudErrorLocalFailure = 11,
    // The zone is gone from the server (removed, not deleted by the user):
    // the state of the zone, not of the records refused for it.
    CloudErrorZoneNotFound = 12,
};

// The sync controller's failure flags. While either is set no sync pass is
// queued; the classification only raises them, a start, a stop or a
// returning network clears them. Read by notification handlers on other
// threads.
struct CloudFailureFlags {
    std::atomic<bool> serverFailure{false};
    std::atomic<bool> networkFailure{false};
};

// The class of an operation's error, by its code, first match first, raising
// the flag its class calls for: partial failure `CloudErrorConflict`; internal error,
// server rejected request, invalid arguments, permission failure
// `CloudErrorServerFailure` (server flag); request rate limited `CloudErrorRateLimit`; zone busy,
// service unavailable `CloudErrorRateLimit` (server flag); network unavailable, network
// failure `CloudErrorNetworkFailure` (network flag); quota exceeded `CloudErrorQuotaLimit`; change
// token expired `CloudErrorTokenExpired`; user deleted zone `CloudErrorUserDeletedZone`; zone
// not found `CloudErrorZoneNotFound`; limit
// exceeded `CloudErrorLimitExceeded` (a request over the limits: items over theirs
// arrive inside a partial failure); anything else `CloudErrorOther`. Never `CloudErrorNone`. The
// domain and the per-item errors are not looked at.
CloudError classifyAndRaiseFlags(const platform::ck::Error& error, CloudFailureFlags& flags);

// The class of an upload's error. A partial failure in which no item was
// rejected for a changed server record has nothing to resolve against the
// server: it takes the class of its items, first match first: any user
// deleted zone `CloudErrorUserDeletedZone`, any zone not found `CloudErrorZoneNotFound`, any
// quota exceeded `CloudErrorQuotaLimit`, any limit exceeded `CloudErrorLimitExceeded`.
// Anything else as classifyAndRaiseFlags.
CloudError classifyUploadAndRaiseFlags(const platform::ck::Error& error, CloudFailureFlags& flags);

} // namespace qm
