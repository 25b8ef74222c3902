#pragma once

namespace qm {

// Runs the main queue (platform::mainQueue()) on the Qt event loop for its
// lifetime: each task is posted to the application object, never run inline.
// Made after the QApplication and destroyed before it; on destruction the
// tasks already posted run, and later ones wait in the queue again (or go to
// the executor installed before this one). Main thread only.
class MainQueueExecutor {
public:
    MainQueueExecutor();
    ~MainQueueExecutor();
    MainQueueExecutor(const MainQueueExecutor&) = delete;
    MainQueueExecutor& operator=(const MainQueueExecutor&) = delete;

private:
    static void install();

    MainQueueExecutor* m_previous;
};

} // namespace qm
