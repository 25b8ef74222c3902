/*
 * Builds a journal entry from a profile and turns it into its cloud record of type "Profiles".
 */
#include "model/BlockerProfileRecord.h"

namespace qm {

BlockerProfileRecord::BlockerProfileRecord(const BlockerProfile& profile,
                                           SyncRecordOperation recordOperation)
    : SyncRecordHead{profile.blockerProfileID(), recordOperation}
    , blockerProfile(std::make_shared<BlockerProfile>(profile.copy()))
{
}

std::optional<platform::CKRecord>
BlockerProfileRecord::convertToRecord(std::string_view zoneName) const
{
    auto record = startCloudRecord(recordID, recordField, kRecordType, zoneName);
    if (!record) {
        return std::nullopt;
    }
    if (blockerProfile) {
        blockerProfile->encodeRecordFields(*record);
    }
    // Set after the profile's fields, so recordID overrides the profile's own identifier, even
    // when no profile is attached.
    record->setObject("blockerProfileID", *recordID);
    return record;
}

} // namespace qm
