#pragma once

#include "platform/cloudkit/Error.h"

#include <atomic>
#include <cstdint>

namespace qm {

// The class of a cloud failure as sync sees it; what each caller does with
// it:
// - the subscription save of a turn-on takes `conflict` as success and any
//   other class as a failed turn-on;
// - a pass's upload: `conflict` runs the fetch as a conflict pass,
//   `rateLimit` raises the next pass's delay by the retry-after wait and asks
//   again, `limitExceeded` halves the batch and asks again; any other class
//   ends the pass failed;
// - a pass's fetch: `tokenExpired` clears every change token and asks again;
//   any other class ends the pass failed;
// - the merge classifies only to raise the failure flags.
// - a store of this machine that fails inside a pass ends it as
//   `localFailure` and asks again after a short wait, raising no flag.
// A pass that ended with anything but `none` commits no change token; at the
// end of the queue it fails a pending turn-on or turn-off, and
// `userDeletedZone` turns sync off.
enum class CloudError : std::int64_t {
    // No error: the class a sync pass starts with.
    none = 1,
    // Some items failed (a partial failure); they are handled one by one.
    conflict = 2,
    serverFailure = 3,
    // Try again later, after the retry-after wait when the error has one.
    rateLimit = 4,
    networkFailure = 5,
    // A request over the cloud's limits: the pass halves its batch.
    limitExceeded = 6,
    quotaLimit = 7,
    tokenExpired = 8,
    userDeletedZone = 9,
    other = 10,
    // A store of this machine failed inside the pass: never the cloud's
    // class, and never the result of a classification.
    localFailure = 11,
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
// the flag its class calls for: partial failure `conflict`; internal error,
// server rejected request, invalid arguments, permission failure
// `serverFailure` (server flag); request rate limited `rateLimit`; zone busy,
// service unavailable `rateLimit` (server flag); network unavailable, network
// failure `networkFailure` (network flag); quota exceeded `quotaLimit`; change
// token expired `tokenExpired`; user deleted zone `userDeletedZone`; limit
// exceeded `limitExceeded` (a request over the limits: items over theirs
// arrive inside a partial failure); anything else `other`. Never `none`. The
// domain and the per-item errors are not looked at.
CloudError classifyAndRaiseFlags(const platform::ck::Error& error, CloudFailureFlags& flags);

// The class of an upload's error. A partial failure in which no item was
// rejected for a changed server record has nothing to resolve against the
// server: it takes the class of its items, first match first: any user
// deleted zone `userDeletedZone`, any quota exceeded `quotaLimit`, any limit
// exceeded `limitExceeded`. Anything else as classifyAndRaiseFlags.
CloudError classifyUploadAndRaiseFlags(const platform::ck::Error& error, CloudFailureFlags& flags);

} // namespace qm
