#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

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
} // namespace detail

} // namespace platform
