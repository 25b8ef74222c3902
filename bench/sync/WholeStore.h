#pragma once

#include "app/core/SyncService.h"
#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/CloudServer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmbench {

inline constexpr int kSyncProfiles = 50;

// The identifier of the profile numbered `index`.
std::string syncProfileID(int index);

std::vector<qm::BlockerProfilePtr> makeSyncProfiles();

// Every profile with its rules (`ruleCount` shared among them), as a pass
// would fetch them.
qm::SWCloudSync wholeStore(std::int64_t ruleCount);

// The whole store of `ruleCount` rules saved into the caller's zone
// "DataZone" of the cloud, made when missing; whether the cloud took it.
bool storeWholeStoreInCloud(platform::ck::Backend& backend, const platform::ck::Caller& caller,
                            std::int64_t ruleCount);

} // namespace qmbench
