/*
 * Registers a notification observer whose handler runs only on the main thread and only while the
 * receiver object still lives; a notification posted on another thread is forwarded to the main
 * queue.
 */
#include "app/rules-editor/MainThreadObserver.h"

#include "platform/MainQueue.h"

#include <QPointer>
#include <memory>

namespace qm {

platform::NotificationCenter::Observation
observeOnMainThread(std::string_view name, QObject* receiver,
                    std::function<void(const platform::Notification&)> handler)
{
    // The handler is held once behind a shared pointer, so the observer and every forwarded step
    // call the same one.
    auto shared = std::make_shared<const std::function<void(const platform::Notification&)>>(
        std::move(handler));
    return platform::defaultCenter().addObserver(
        std::string(name), nullptr,
        [receiver = QPointer<QObject>(receiver), shared](const platform::Notification& posted) {
            if (platform::MainQueue::isMainThread()) {
                if (receiver) {
                    (*shared)(posted);
                }
                return;
            }
            // The receiver is checked again when the step runs, since it may be destroyed between
            // the post and the step.
            platform::mainQueue().async([receiver, shared, posted] {
                if (receiver) {
                    (*shared)(posted);
                }
            });
        });
}

} // namespace qm
