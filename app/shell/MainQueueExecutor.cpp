#include "app/shell/MainQueueExecutor.h"

#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

namespace qm {
namespace {

MainQueueExecutor*& currentExecutor()
{
    static MainQueueExecutor* current = nullptr;
    return current;
}

} // namespace

MainQueueExecutor::MainQueueExecutor()
    : m_previous(currentExecutor())
{
    currentExecutor() = this;
    install();
}

MainQueueExecutor::~MainQueueExecutor()
{
    // From here on tasks wait in the queue itself...
    platform::mainQueue().setExecutor({});
    // ...and those already handed to the event loop run now, in order.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    currentExecutor() = m_previous;
    if (m_previous) {
        install();
    }
}

void MainQueueExecutor::install()
{
    platform::mainQueue().setExecutor([](platform::DispatchTask task) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                  Qt::QueuedConnection);
    });
}

} // namespace qm
