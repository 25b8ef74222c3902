/*
 * Stores a duplicated profile with copies of the source profile's custom rules, then queues the
 * copy's rule generation and refreshes the shared profile lists. A failed read of the source rules
 * stops the duplicate before anything is stored.
 */
#include "app/core/ProfileDuplicate.h"

#include "app/core/AppController.h"
#include "model/CustomRule.h"
#include "platform/Log.h"
#include "storage/SWDataDatabase.h"

namespace qm {

bool storeProfileDuplicate(AppController& hub, const std::string& sourceID,
                           const BlockerProfilePtr& copy)
{
    const auto copyID = copy->blockerProfileID().value_or("");
    const auto rules = hub.database().getCustomRules(sourceID);
    if (!rules) {
        platform::generalLog().error("The rules of " + sourceID +
                                     " could not be read; the profile is not duplicated");
        hub.alerts().tellStoreFailure(StoreFailure::read);
        return false;
    }
    auto& commands = hub.storeCommands();
    if (!commands.addProfileWithRules(copy, CustomRule::duplicateCustomRules(*rules, copyID))) {
        // The profile is stored only with its rules: a failure before their
        // commit leaves no copy.
        if (!commands.profile(copyID).value_or(nullptr)) {
            return false;
        }
    }
    hub.ruleController().generateProfileRules(copyID);
    hub.recompileService().updateSharedData(SharedDataMode::profileLists);
    return true;
}

} // namespace qm
