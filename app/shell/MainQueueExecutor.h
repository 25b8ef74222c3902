#pragma once

#include <memory>

namespace qm {

class MainQueueTasks;

// Runs the main queue (platform::mainQueue()) on the Qt event loop for its
// lifetime: each task is posted to the event loop, never run inline, and the
// tasks run in the order they were queued. Made after the QApplication and
// destroyed before it; on destruction the tasks already posted run, and later
// ones wait in the queue again (or go to the executor installed before this
// one). Main thread only.
class MainQueueExecutor {
public:
    MainQueueExecutor();
    ~MainQueueExecutor();
    MainQueueExecutor(const MainQueueExecutor&) = delete;
    MainQueueExecutor& operator=(const MainQueueExecutor&) = delete;

private:
    void install();

    MainQueueExecutor* m_previous;
    std::unique_ptr<MainQueueTasks> m_tasks;
};

} // namespace qm
