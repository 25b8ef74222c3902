#include "support/SearchStoreHold.h"

#include <chrono>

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
    held.wait();
}

SearchStoreHold::~SearchStoreHold()
{
    release();
    m_holder.join();
}

bool SearchStoreHold::waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void SearchStoreHold::release()
{
    if (!m_released) {
        m_released = true;
        m_release.set_value();
    }
}

} // namespace qmtest
