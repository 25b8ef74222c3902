#include "HeadlessHub.h"

#include "HeadlessHubServices.h"
#include "OffscreenBenchmarks.h"
#include "app/core/AppServices.h"
#include "platform/NotificationCenter.h"

#include <atomic>

namespace qmbench {

std::shared_ptr<qm::AppController> startHeadlessHub(int timeoutMs)
{
    const auto started = std::make_shared<std::atomic<bool>>(false);
    const platform::NotificationCenter::Observation observation =
        platform::defaultCenter().addObserver(
            "syncCheck", nullptr, [started](const platform::Notification&) { *started = true; });
    auto hub = qm::AppController::make(qm::processAppServices(),
                                       {std::make_shared<ConfirmingAlerts>(),
                                        std::make_shared<NoURLs>(), std::make_shared<NoReview>()});
    waitFor([started] { return started->load(); }, timeoutMs);
    return hub;
}

} // namespace qmbench
