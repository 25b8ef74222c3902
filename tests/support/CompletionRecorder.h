#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <type_traits>

namespace qmtest {

// Hands out a completion handler and records how it is called: the
// arguments of the first call, the thread it came on, and how many calls came.
template <typename... Args> class CompletionRecorder {
public:
    using Arguments = std::tuple<std::decay_t<Args>...>;

    std::function<void(Args...)> handler() const
    {
        return [state = m_state](Args... arguments) {
            {
                std::lock_guard lock(state->mutex);
                if (state->calls++ == 0) {
                    state->arguments.emplace(std::forward<Args>(arguments)...);
                    state->thread = std::this_thread::get_id();
                }
            }
            state->called.notify_all();
        };
    }

    // Waits for the first call, at most a minute; false when none came.
    bool waitForCall() const
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->called.wait_for(lock, std::chrono::minutes(1),
                                        [this] { return m_state->calls > 0; });
    }

    int callCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls;
    }

    std::thread::id callingThread() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->thread;
    }

    // The arguments of the first call; waitForCall() must have succeeded.
    Arguments arguments() const
    {
        std::lock_guard lock(m_state->mutex);
        return *m_state->arguments;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable called;
        int calls = 0;
        std::optional<Arguments> arguments;
        std::thread::id thread;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace qmtest
