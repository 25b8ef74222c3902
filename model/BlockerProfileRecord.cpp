#include "model/BlockerProfileRecord.h"

namespace qm {

BlockerProfileRecord::BlockerProfileRecord(const BlockerProfile& profile,
                                           SyncRecordOperation operation)
    : recordID(profile.blockerProfileID())
    , operation(operation)
    , blockerProfile(std::make_shared<BlockerProfile>(profile.copy()))
{
}

} // namespace qm
