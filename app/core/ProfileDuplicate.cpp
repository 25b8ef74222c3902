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
    const auto rules = hub.database().readCustomRules(sourceID);
    if (!rules) {
        platform::generalLog().error("The rules of " + sourceID +
                                     " could not be read; the profile is not duplicated");
        platform::mainQueue().async([hub = hub.shared_from_this()] {
            hub->showOkayAlert(localizedString(kRulesUnreadable), std::nullopt, nullptr);
        });
        return false;
    }
    hub.dataWrapper().addBlockerProfilesDetails({copy});
    hub.dataWrapper().addCustomRulesDetails(CustomRule::duplicateCustomRules(*rules, copyID));
    hub.ruleController().generateProfileRules(copyID);
    hub.updateSharedData(AppController::profileLists);
    return true;
}

} // namespace qm
