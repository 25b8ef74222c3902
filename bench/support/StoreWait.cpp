/*
 * Times an empty task run synchronously on the store's queue, which returns only once the work
 * queued before it has run.
 */
#include "StoreWait.h"

#include <chrono>

namespace qmbench {

double waitForStoreQueue(const qm::SWDatabase& store)
{
    const auto start = std::chrono::steady_clock::now();
    store.queue().sync([] {});
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace qmbench
