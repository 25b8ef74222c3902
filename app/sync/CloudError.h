#pragma once

#include "platform/cloudkit/Error.h"

#include <atomic>
#include <cstdint>

namespace qm {

// The class of a cloud failure as sync sees it. Callers store and compare
// the bare integer.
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
};

// The sync controller's failure flags. While either is set no sync pass is
// queued; the classification only sets them, the controller clears them.
// Read by notification handlers on other threads.
struct CloudFailureFlags {
    std::atomic<bool> serverFailure{false};
    std::atomic<bool> networkFailure{false};
};

// The class of an operation's error, by its code, first match first:
// 2 conflict; 1, 15, 12, 10 server failure (server flag); 7 rate limit; 23, 6
// rate limit (server flag); 3, 4 network failure (network flag); 25 quota;
// 21 token expired; 28 zone deleted by the user; 27 limit exceeded (a
// request over the limits: items over theirs arrive inside a partial
// failure); anything else other. Never none. The domain and the per-item
// errors are not looked at.
CloudError getCloudError(const platform::ck::Error& error, CloudFailureFlags& flags);

// The class of an upload's error. A partial failure in which no item was
// rejected for a changed server record (14) has nothing to resolve against
// the server: it takes the class of its items, first match first: any 28
// zone deleted, any 25 quota, any 27 limit exceeded. Anything else as
// getCloudError.
CloudError getUploadCloudError(const platform::ck::Error& error, CloudFailureFlags& flags);

} // namespace qm
