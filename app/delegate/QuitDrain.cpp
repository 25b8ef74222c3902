#include "app/delegate/QuitDrain.h"

#include "compiler/RuleController.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace qm {

bool finishRuleJobs(RuleController& controller, double limitSeconds)
{
    const bool finished = platform::mainQueue().pumpUntil(
        [&controller] { return controller.queueSize() == 0; }, limitSeconds);
    if (!finished) {
        platform::generalLog().error("Quit left rule jobs unfinished; the next start checks them");
    }
    return finished;
}

} // namespace qm
