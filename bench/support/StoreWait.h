#pragma once

#include "storage/SWDatabase.h"

namespace qmbench {

// Milliseconds until the store's queue has run what it held (the writes
// left behind).
double waitForStoreQueue(const qm::SWDatabase& store);

} // namespace qmbench
