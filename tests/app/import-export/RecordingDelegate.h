#pragma once

#include "app/core/FileDataHandler.h"
#include "platform/MainQueue.h"

#include <mutex>
#include <vector>

namespace qmtest {

// Records a file operation's start and ends, and the thread of each call.
class RecordingDelegate final : public qm::FileDataHandlerDelegate {
public:
    void fileOperationStarted() override
    {
        std::lock_guard lock(m_mutex);
        ++m_started;
        m_onMainThread.push_back(platform::MainQueue::isMainThread());
    }
    void fileOperationEnded(const qm::FileOperationEnd& end) override
    {
        std::lock_guard lock(m_mutex);
        m_ends.push_back(end);
        m_onMainThread.push_back(platform::MainQueue::isMainThread());
    }

    int started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    std::vector<qm::FileOperationEnd> ends() const
    {
        std::lock_guard lock(m_mutex);
        return m_ends;
    }
    // For each call, whether it came on the main thread.
    std::vector<bool> onMainThread() const
    {
        std::lock_guard lock(m_mutex);
        return m_onMainThread;
    }

private:
    mutable std::mutex m_mutex;
    int m_started = 0;
    std::vector<qm::FileOperationEnd> m_ends;
    std::vector<bool> m_onMainThread;
};

} // namespace qmtest
