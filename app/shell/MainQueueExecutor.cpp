#include "app/shell/MainQueueExecutor.h"

#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <deque>
#include <mutex>

namespace qm {

// Carries tasks to the event loop. A task crosses from the posting thread to
// the main thread through this object's mutex, where tools that look for
// races see the hand-over; the event loop only hears that one more task
// waits, and runs the oldest.
class MainQueueRelay final : public QObject {
    Q_OBJECT

public:
    void post(platform::DispatchTask task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        QMetaObject::invokeMethod(this, "runNext", Qt::QueuedConnection);
    }

    Q_INVOKABLE void runNext()
    {
        platform::DispatchTask task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }

private:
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
    , m_relay(std::make_unique<MainQueueRelay>())
{
    currentExecutor() = this;
    install();
}

MainQueueExecutor::~MainQueueExecutor()
{
    // From here on tasks wait in the queue itself...
    platform::mainQueue().setExecutor({});
    // ...and those already handed to the event loop run now, in order.
    QCoreApplication::sendPostedEvents(m_relay.get(), QEvent::MetaCall);
    currentExecutor() = m_previous;
    if (m_previous) {
        m_previous->install();
    }
}

void MainQueueExecutor::install()
{
    platform::mainQueue().setExecutor(
        [relay = m_relay.get()](platform::DispatchTask task) { relay->post(std::move(task)); });
}

} // namespace qm

#include "MainQueueExecutor.moc"
