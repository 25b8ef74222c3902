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
    const auto added = hub.dataWrapper().addBlockerProfileWithCustomRulesDetails(
        copy, CustomRule::duplicateCustomRules(*rules, copyID));
    if (!added) {
        // The profile is stored only with its rules: a failure before their
        // commit leaves no copy.
        platform::generalLog().error("The duplicate of " + sourceID +
                                     " could not be stored: " + added.message());
        if (!hub.database().getBlockerProfile(copyID).value_or(nullptr)) {
            return false;
        }
    }
    hub.ruleController().generateProfileRules(copyID);
    hub.updateSharedData(AppController::profileLists);
    return true;
}

} // namespace qm
