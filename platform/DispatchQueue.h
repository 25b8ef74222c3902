#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

using DispatchTask = std::function<void()>;

// Something that runs tasks asynchronously: a serial queue, the global pool or
// the main queue. after() delivers its work through this interface.
class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;
    virtual void async(DispatchTask task) = 0;
    virtual const std::string& label() const = 0;
};

namespace detail {
// A wait of the given seconds: zero for negative or NaN, at most about 30 years.
std::chrono::steady_clock::duration waitDuration(double seconds);

// Misuse that would deadlock or corrupt: logged as a fault, then the process aborts.
[[noreturn]] void dispatchFault(std::string_view message);

// Queues `work` through `post` and waits for it; rethrows what it threw. From
// the queue's own worker (`onWorker`) it would deadlock: the process aborts
// with a message naming the queue.
void postAndWait(const std::string& label, bool onWorker,
                 const std::function<void(DispatchTask)>& post, const DispatchTask& work);

// A serial queue's sync: runs `work` through `runAndWait` (postAndWait bound
// to the queue) and gives back its result.
template <class Work, class RunAndWait>
std::invoke_result_t<Work&> syncResult(Work& work, const RunAndWait& runAndWait)
{
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        runAndWait([&] { work(); });
    } else {
        std::optional<Result> result;
        runAndWait([&] { result.emplace(work()); });
        return std::move(*result);
    }
}
} // namespace detail

} // namespace platform
