#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace platform {

// The queue of a store: every use is synchronous, so it is a mutex that runs
// the work on the caller's thread. It remembers which thread holds it; a
// nested sync from that thread is a bug and aborts with a message naming the
// queue instead of deadlocking.
class StoreQueue {
public:
    explicit StoreQueue(std::string label);
    StoreQueue(const StoreQueue&) = delete;
    StoreQueue& operator=(const StoreQueue&) = delete;

    template <class Work> std::invoke_result_t<Work&> sync(Work&& work)
    {
        const Hold hold(*this);
        return work();
    }

    const std::string& label() const { return m_label; }

    // Whether the calling thread is running work of this queue.
    bool heldByCurrentThread() const { return m_owner.load() == std::this_thread::get_id(); }

private:
    class Hold {
    public:
        explicit Hold(StoreQueue& queue);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        StoreQueue& m_queue;
    };

    std::string m_label;
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner;
};

} // namespace platform
