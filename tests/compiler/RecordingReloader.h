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
// and remembers which profiles were reloaded.
class RecordingReloader {
public:
    qm::RuleController::BlockerReloader reloader() const
    {
        return [state = m_state](const std::string& blockerProfileID,
                                 qm::BlockerReload::ReloadCompletion completion) {
            std::lock_guard lock(state->mutex);
            state->reloads.push_back(blockerProfileID);
            platform::mainQueue().async(
                [completion = std::move(completion), error = state->error] { completion(error); });
        };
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
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace qmtest
