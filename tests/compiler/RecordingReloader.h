#pragma once

#include "compiler/RuleController.h"
#include "platform/MainQueue.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qmtest {

// Answers every reload on the main queue, as the browser's completion comes,
// and remembers which profiles were reloaded. While held, it keeps the
// reloads unanswered, as a browser still at work.
class RecordingReloader {
public:
    qm::RuleController::BlockerReloader reloader() const
    {
        return [state = m_state](const std::string& blockerProfileID,
                                 qm::BlockerReload::ReloadCompletion completion) {
            std::lock_guard lock(state->mutex);
            state->reloads.push_back(blockerProfileID);
            if (state->holding) {
                state->held.push_back(std::move(completion));
                return;
            }
            answer(std::move(completion), state->error);
        };
    }

    // Every later reload waits for release().
    void hold()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->holding = true;
    }

    // Answers the reloads held so far, and every later one at once.
    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->holding = false;
        for (auto& completion : m_state->held) {
            answer(std::move(completion), m_state->error);
        }
        m_state->held.clear();
    }

    // The reloads that wait for release().
    std::size_t held() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->held.size();
    }

    // Every later reload fails as the browser fails a list it rejects.
    void reject()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->error = platform::Error{"QuillmereBrowserErrorDomain", 4, "Rejected."};
    }

    std::vector<std::string> reloads() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->reloads;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> reloads;
        std::optional<platform::Error> error;
        bool holding = false;
        std::vector<qm::BlockerReload::ReloadCompletion> held;
    };

    static void answer(qm::BlockerReload::ReloadCompletion completion,
                       std::optional<platform::Error> error)
    {
        platform::mainQueue().async(
            [completion = std::move(completion), error = std::move(error)] { completion(error); });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace qmtest
