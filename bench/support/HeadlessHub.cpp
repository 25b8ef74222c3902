/*
 * Builds the app controller over the process's services and the headless interfaces, then runs the
 * event loop until a "syncCheck" notification sets the shared flag or the timeout passes; the hub
 * is returned either way.
 */
#include "HeadlessHub.h"

#include "HeadlessInterfaces.h"
#include "OffscreenBenchmarks.h"
#include "app/ProcessAppServices.h"
#include "platform/NotificationCenter.h"

#include <atomic>

namespace qmbench {

std::shared_ptr<qm::AppController> startHeadlessHub(int timeoutMs)
{
    const auto started = std::make_shared<std::atomic<bool>>(false);
    // The observer is added before the hub is made, so a "syncCheck" posted while the hub is being
    // built is still caught.
    const platform::NotificationCenter::Observation observation =
        platform::defaultCenter().addObserver(
            "syncCheck", nullptr, [started](const platform::Notification&) { *started = true; });
    auto hub = qm::AppController::make(qm::processAppServices(), qmtools::headlessInterfaces());
    waitFor([started] { return started->load(); }, timeoutMs);
    return hub;
}

} // namespace qmbench
