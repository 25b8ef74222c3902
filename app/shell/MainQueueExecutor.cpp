#include "app/shell/MainQueueExecutor.h"

#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <deque>
#include <mutex>

namespace qm {

// The tasks handed to the main thread. A task crosses under our own lock;
// the queued call posted for it carries nothing and is made by Qt, so no
// object made on the posting thread is read on the main thread behind Qt's
// internal lock (which ThreadSanitizer cannot see).
class MainQueueTasks final : public QObject {
    Q_OBJECT

public:
    // Any thread.
    void post(platform::DispatchTask task)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        QMetaObject::invokeMethod(this, "runNext", Qt::QueuedConnection);
    }

    // Main thread: every task posted so far, in order.
    void runAll()
    {
        while (runNext()) {
        }
    }

private:
    Q_INVOKABLE bool runNext()
    {
        platform::DispatchTask task;
        {
            const std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                return false;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        return true;
    }

    std::mutex m_mutex;
    std::deque<platform::DispatchTask> m_tasks;
};

namespace {

MainQueueExecutor*& currentExecutor()
{
    static MainQueueExecutor* current = nullptr;
    return current;
}

} // namespace

MainQueueExecutor::MainQueueExecutor()
    : m_previous(currentExecutor())
    , m_tasks(std::make_unique<MainQueueTasks>())
{
    currentExecutor() = this;
    install();
}

MainQueueExecutor::~MainQueueExecutor()
{
    // From here on tasks wait in the queue itself...
    platform::mainQueue().setExecutor({});
    // ...and those already handed to the event loop run now, in order.
    m_tasks->runAll();
    currentExecutor() = m_previous;
    if (m_previous) {
        m_previous->install();
    }
}

void MainQueueExecutor::install()
{
    platform::mainQueue().setExecutor(
        [tasks = m_tasks.get()](platform::DispatchTask task) { tasks->post(std::move(task)); });
}

} // namespace qm

#include "MainQueueExecutor.moc"
