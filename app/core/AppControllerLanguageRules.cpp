#include "app/core/AppController.h"
#include "app/core/LanguageRebuildPlan.h"
#include "app/state/AppState.h"
#include "platform/MainQueue.h"
#include "storage/SWDataDatabase.h"

namespace qm {

void AppController::applyLanguageChange()
{
    // One serial queue for the save and the rebuild: each reads the state
    // when it runs, so the last change is the one saved and compiled.
    dispatch(m_ruleController->ruleQueue(),
             [](AppController& hub) { hub.saveAndRebuildLanguageRules(); });
}

void AppController::saveAndRebuildLanguageRules()
{
    appState().saveData();
    const auto profiles = m_database->getBlockerProfiles();
    if (!profiles) {
        // Nothing recompiled: the lists keep the languages they had.
        dispatch(platform::mainQueue(), [](AppController& hub) { hub.showReloadingFailed(); });
        return;
    }
    const auto plan = planLanguageRebuild(*profiles, m_sharedStatus->activeProfileID());
    for (const auto& job : plan.activeJobs) {
        recompileAndReload({.profile = plan.activeProfile,
                            .reloadType = job.reloadType,
                            .reloadOperation = job.reloadOperation});
    }
    for (const auto& blockerProfileID : plan.regeneratedProfileIDs) {
        // A recompilation already waiting reads the new languages when it runs.
        static_cast<void>(m_ruleController->generateProfileRules(blockerProfileID));
    }
}

} // namespace qm
