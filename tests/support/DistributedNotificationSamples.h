#pragma once

#include "platform/DistributedNotification.h"

#include <vector>

namespace qm::test {

// Notifications that encode, from the plainest to one of every user-info
// kind: the codec's round trips and the seeds of its fuzzer.
std::vector<platform::DistributedNotification> distributedNotificationSamples();

} // namespace qm::test
