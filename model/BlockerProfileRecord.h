#pragma once

#include "model/BlockerProfile.h"
#include "model/SyncRecordHead.h"

#include <memory>
#include <optional>
#include <string_view>

namespace qm {

// One journaled profile: what the cloud still has to be told about it, with
// a copy of the profile as it was last changed. Shared by reference
// (BlockerProfileRecordPtr): the journal stamps the caller's records.
struct BlockerProfileRecord : SyncRecordHead {
    static constexpr std::string_view kRecordType = "Profiles";

    // Nothing set: no identifier, no profile, operation, dates and flag 0.
    BlockerProfileRecord() = default;
    // The record of a change: the profile's identifier, the operation and an
    // independent copy of the profile; the dates stay 0 until the journal
    // stamps them.
    BlockerProfileRecord(const BlockerProfile& profile, SyncRecordOperation operation);

    // The cloud record of type "Profiles" for this entry: started from the
    // attached system fields (keeping their zone) or new in the zone, with
    // every key from the carried profile and "blockerProfileID" = `recordID`.
    // Nothing for a missing or empty `recordID` or undecodable system fields.
    std::optional<platform::CKRecord> convertToRecord(std::string_view zoneName) const;

    BlockerProfilePtr blockerProfile;
};

using BlockerProfileRecordPtr = std::shared_ptr<BlockerProfileRecord>;

} // namespace qm
