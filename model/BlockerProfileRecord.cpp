#include "model/BlockerProfileRecord.h"

namespace qm {

BlockerProfileRecord::BlockerProfileRecord(const BlockerProfile& profile,
                                           SyncRecordOperation operation)
    : SyncRecordHead{profile.blockerProfileID(), operation}
    , blockerProfile(std::make_shared<BlockerProfile>(profile.copy()))
{
}

} // namespace qm
