/*
 * Parks a helper thread inside a sync call on the store's queue, which keeps that queue busy until
 * the release promise is set.
 */
#include "support/SearchStoreHold.h"

namespace qmtest {

SearchStoreHold::SearchStoreHold(qm::SWDatabase& store)
{
    std::promise<void> holding;
    auto held = holding.get_future();
    m_holder = std::thread(
        [&store, holding = std::move(holding), released = m_release.get_future()]() mutable {
            store.queue().sync([&] {
                holding.set_value();
                released.wait();
            });
        });
    // Returns only once the queue is running the block, so the hold is in place.
    held.wait();
}

SearchStoreHold::~SearchStoreHold()
{
    release();
    m_holder.join();
}

void SearchStoreHold::release()
{
    // Setting the promise a second time would throw, so only the first release sets it.
    if (!m_released) {
        m_released = true;
        m_release.set_value();
    }
}

} // namespace qmtest
