#pragma once

#include "model/BlockerProfile.h"
#include "model/SyncRecordHead.h"

#include <memory>

namespace qm {

// One journaled profile: what the cloud still has to be told about it, with
// a copy of the profile as it was last changed. Shared by reference
// (BlockerProfileRecordPtr): the journal stamps the caller's records.
struct BlockerProfileRecord : SyncRecordHead {
    // Nothing set: no identifier, no profile, operation, dates and flag 0.
    BlockerProfileRecord() = default;
    // The record of a change: the profile's identifier, the operation and an
    // independent copy of the profile; the dates stay 0 until the journal
    // stamps them.
    BlockerProfileRecord(const BlockerProfile& profile, SyncRecordOperation operation);

    BlockerProfilePtr blockerProfile;
};

using BlockerProfileRecordPtr = std::shared_ptr<BlockerProfileRecord>;

} // namespace qm
