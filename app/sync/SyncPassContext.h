#pragma once

#include "app/sync/CloudError.h"
#include "app/sync/CloudState.h"
#include "app/sync/IncomingMerge.h"
#include "platform/PlistValue.h"
#include "platform/cloudkit/Error.h"
#include "platform/cloudkit/ServerChangeToken.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// Seconds between passes while requests wait, and the pass's usual delay.
inline constexpr double kUsualSyncDelay = 2.0;

// What the steps of one sync pass share. The scheduler makes it when the pass
// starts and hands it to each step in turn; the steps run one after another,
// so apart from the step marks it needs no lock.
struct SyncPassContext {
    // The "syncPending" user info that asked for the pass; its re-requests
    // repeat it.
    platform::PlistDictionary request;
    // The request asked for a fetch even with nothing to upload.
    bool fetch = false;
    // Counts the passes of a scheduler from 1; 0 for a pass driven by hand.
    std::uint64_t generation = 0;
    // Seconds the pass waits from its start before its work.
    double delay = 0;
    // The class of the pass's last failing step; none while all went well.
    CloudError outcome = CloudError::CloudErrorNone;
    // The pass is over (finished, timed out or stopped): its late callbacks
    // write nothing. Read and set under the scheduler's lock.
    bool ended = false;
    // One of the pass's steps runs (SyncPassScheduler::duringPass). Read and
    // set under the scheduler's lock.
    bool stepRunning = false;
    // Seconds since 1970: journal rows changed later belong to the next pass.
    double startTime = 0;
    // The request asked for its end to be announced.
    bool activity = false;
    // MergeMode::conflict once the upload failed with some items rejected.
    MergeMode mode = MergeMode::ordinary;
    // That upload's partial failure, whose per-item errors the resolution reads.
    std::optional<platform::ck::Error> conflictError;
    // The rows per kind the upload read at most (the runner's batch size
    // then); 0 until it read.
    std::int64_t batchSize = 0;
    // The journal rows the upload read (and marked): the ordinary clean-up
    // removes only these.
    std::vector<std::string> uploadedBlockerProfileIDs;
    std::vector<std::string> uploadedCustomRuleIDs;
    // The working tokens: started from the committed ones, advanced by the
    // fetch; the pass commits them when it succeeds.
    std::optional<platform::ck::ServerChangeToken> currentDatabaseToken;
    std::optional<platform::ck::ServerChangeToken> currentDataZoneToken;
};

using SyncPassPtr = std::shared_ptr<SyncPassContext>;

// A pass made for a "syncPending" request: "fetch" and "activity" taken
// from its user info (a missing key is NO).
SyncPassPtr makeSyncPass(platform::PlistDictionary request, std::uint64_t generation);

// Seconds before a pass's work: no user info, the rate delay; a rate delay
// raised above the usual one wins over "fetch"; "fetch" starts at once;
// otherwise the usual delay while passes are queued (counting this one).
double syncPassDelay(const platform::PlistDictionary& request, double rateDelay,
                     std::int64_t queueSize);

} // namespace qm
