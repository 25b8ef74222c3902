#pragma once

#include "platform/DispatchQueue.h"

namespace platform {

enum class QualityOfService { userInteractive, userInitiated, defaultLevel, utility, background };

// The global concurrent queues. Every quality of service is served by one
// pool of worker threads (at least four); tasks start in the order queued and
// may run in parallel. At exit the pool runs what is queued and joins.
DispatchQueue& globalQueue(QualityOfService quality = QualityOfService::defaultLevel);

} // namespace platform
