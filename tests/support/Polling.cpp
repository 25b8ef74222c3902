/*
 * Checks the condition, sleeping 10 ms between checks, until it holds or a one-minute deadline on
 * the steady clock passes.
 */
#include "support/Polling.h"

#include <chrono>
#include <thread>

namespace qmtest {

bool pollUntil(const std::function<bool()>& condition)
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

} // namespace qmtest
