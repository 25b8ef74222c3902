#pragma once

#include "app/sync/CloudState.h"
#include "platform/cloudkit/Error.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// What the steps of one sync pass share. The pass makes it when its work
// starts and hands it to each step in turn; the steps run one after another,
// so it needs no lock.
struct SyncPassContext {
    // Seconds since 1970: journal rows changed later belong to the next pass.
    double startTime = 0;
    // The request asked for its end to be announced.
    bool activity = false;
    // The upload failed with some items rejected: the fetch is a conflict pass.
    bool conflict = false;
    // That upload's partial failure, whose per-item errors the resolution reads.
    std::optional<platform::ck::Error> conflictError;
    // The journal rows the upload read (and marked): the ordinary clean-up
    // removes only these.
    std::vector<std::string> uploadedBlockerProfileIDs;
    std::vector<std::string> uploadedCustomRuleIDs;
    // Started from the committed tokens, advanced by the fetch; the pass
    // commits them when it succeeds.
    SyncTokens workingTokens;
};

using SyncPassPtr = std::shared_ptr<SyncPassContext>;

} // namespace qm
