#pragma once

#include "platform/NotificationCenter.h"

#include <QObject>
#include <functional>
#include <string_view>

namespace qm {

// Observes a notification of the default centre for a view: the handler runs
// on the main thread while the receiver lives. A notification posted on the
// main thread is handled at once; one posted on another thread hops to the
// main queue, holding the receiver weakly.
[[nodiscard]] platform::NotificationCenter::Observation
observeOnMainThread(std::string_view name, QObject* receiver,
                    std::function<void(const platform::Notification&)> handler);

} // namespace qm
