/*
 * Shared helpers for the queues: clamped waits, fatal misuse and blocking on posted work.
 */
#include "platform/DispatchQueue.h"

#include "platform/Log.h"

#include <algorithm>
#include <cstdlib>
#include <future>

namespace platform::detail {

std::chrono::steady_clock::duration waitDuration(double seconds)
{
    constexpr double kLongest = 1e9;
    // NaN fails seconds > 0 and so waits zero; the 1e9-second cap keeps the cast to the clock's
    // duration in range.
    const double clamped = seconds > 0 ? std::min(seconds, kLongest) : 0.0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(clamped));
}

void dispatchFault(std::string_view message)
{
    Logger("dispatch").fault(message);
    std::abort();
}

void postAndWait(const std::string& label, bool onWorker,
                 const std::function<void(DispatchTask)>& post, const DispatchTask& work)
{
    if (onWorker) {
        dispatchFault("sync onto the serial queue " + label +
                      " from its own thread would deadlock");
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // References to done and work stay valid because finished.get() blocks until the task sets the
    // promise; get() rethrows what work threw.
    post([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

} // namespace platform::detail
