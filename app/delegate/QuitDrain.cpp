/*
 * Keeps the main queue running after quit until the rule controller's queue is empty and a marker
 * job has run on its rule queue. Both waits fall within one shared deadline.
 */
#include "app/delegate/QuitDrain.h"

#include "compiler/RuleController.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace qm {

bool finishRuleJobs(RuleController& controller, double limitSeconds)
{
    using Clock = std::chrono::steady_clock;
    auto& main = platform::mainQueue();
    const auto deadline = Clock::now() + std::chrono::duration<double>(limitSeconds);
    // Both waits share the deadline, so the second gets only the time the first left.
    const auto left = [&deadline] {
        return std::chrono::duration<double>(deadline - Clock::now()).count();
    };
    bool finished = main.pumpUntil([&controller] { return controller.queueSize() == 0; }, left());
    if (finished) {
        // A job counts as done before its completion has run on the rule queue.
        auto idle = std::make_shared<std::atomic<bool>>(false);
        // The flag is shared so that a marker running after a timed-out return still writes to a
        // live flag.
        controller.ruleQueue().async([idle] { *idle = true; });
        finished = main.pumpUntil([&idle] { return idle->load(); }, left());
    }
    if (!finished) {
        platform::generalLog().error("Quit left rule jobs unfinished; the next start checks them");
    }
    return finished;
}

} // namespace qm
