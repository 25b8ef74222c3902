/*
 * Adapts a handler to the default centre so it runs on the main thread, and only while its
 * receiver still exists.
 */
#include "app/shell/MainThreadObserver.h"

#include "platform/MainQueue.h"

#include <QPointer>
#include <memory>

namespace qm {

platform::NotificationCenter::Observation
observeOnMainThread(std::string_view name, QObject* receiver,
                    std::function<void(const platform::Notification&)> handler)
{
    // One handler is shared by the observer and every hop to the main queue, rather than copied
    // into each task.
    auto shared =
        std::make_shared<std::function<void(const platform::Notification&)>>(std::move(handler));
    return platform::defaultCenter().addObserver(
        std::string(name), nullptr,
        [guard = QPointer<QObject>(receiver), shared](const platform::Notification& notification) {
            if (platform::MainQueue::isMainThread()) {
                if (guard) {
                    (*shared)(notification);
                }
                return;
            }
            // The receiver is checked again when the task runs, since it may be gone by then.
            platform::mainQueue().async([guard, shared, notification] {
                if (guard) {
                    (*shared)(notification);
                }
            });
        });
}

} // namespace qm
