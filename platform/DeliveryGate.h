#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Lets an observer's handler run until the observer is removed. close() waits
// for runs still going on other threads, so after it returns the handler is
// not running and will not run again. A run on the closing thread itself (a
// handler that removes its own observer) is not waited for.
class DeliveryGate {
public:
    // Runs call unless the gate is closed.
    template <class Call> void pass(Call&& call)
    {
        if (!enter()) {
            return;
        }
        struct Leave {
            DeliveryGate& gate;
            ~Leave() { gate.leave(); }
        } leave{*this};
        call();
    }

    void close();

private:
    bool enter();
    void leave();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_open = true;
    std::vector<std::thread::id> m_running;
};

} // namespace platform
