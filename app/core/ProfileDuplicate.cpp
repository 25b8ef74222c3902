#include "app/core/ProfileDuplicate.h"

#include "app/core/AppController.h"
#include "model/CustomRule.h"
#include "model/Localization.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"

namespace qm {
namespace {

constexpr std::string_view kRulesUnreadable = "The rules could not be read.";

} // namespace

bool storeProfileDuplicate(AppController& hub, const std::string& sourceID,
                           const BlockerProfilePtr& copy)
{
    const auto copyID = copy->blockerProfileID().value_or("");
    const auto rules = hub.database().getCustomRules(sourceID);
    if (!rules) {
        platform::generalLog().error("The rules of " + sourceID +
                                     " could not be read; the profile is not duplicated");
        platform::mainQueue().async([hub = hub.shared_from_this()] {
            hub->showOkayAlert(localizedString(kRulesUnreadable), std::nullopt, nullptr);
        });
        return false;
    }
    if (const auto added = hub.dataWrapper().addBlockerProfilesDetails({copy}); !added) {
        platform::generalLog().error("The duplicate of " + sourceID +
                                     " could not be stored: " + added.message());
        return false;
    }
    // Only logged: the copy is compiled from the rules that were stored.
    static_cast<void>(
        hub.dataWrapper().addCustomRulesDetails(CustomRule::duplicateCustomRules(*rules, copyID)));
    hub.ruleController().generateProfileRules(copyID);
    hub.updateSharedData(AppController::profileLists);
    return true;
}

} // namespace qm
