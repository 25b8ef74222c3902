// The hub's profiles (selected and active), its copy of the shared status,
// the switch back to the default profile and the pages' recompilation entry.

#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/core/NotificationRecords.h"
#include "app/state/AppState.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSharedDatabase.h"

namespace qm {

// Returns the keeper's current status by value.
SWSharedData AppController::sharedData() const
{
    return m_sharedStatus->sharedData();
}

void AppController::updateSharedActiveProfileID(const std::string& blockerProfileID)
{
    // A failure is told by the keeper; the application state still follows.
    static_cast<void>(m_sharedStatus->modify(
        [&](SWSharedData& sharedData) { sharedData.setActiveProfileID(blockerProfileID); }));
}

// These accessors read and replace the profile and window fields under m_fieldsMutex, so any
// thread may call them. Each getter returns a copy of the pointer taken while the lock is held.
BlockerProfilePtr AppController::selectedProfile() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_selectedProfile;
}

void AppController::setSelectedProfile(BlockerProfilePtr profile)
{
    std::lock_guard lock(m_fieldsMutex);
    m_selectedProfile = std::move(profile);
}

BlockerProfilePtr AppController::activeProfile() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_activeProfile;
}

void AppController::setActiveProfile(BlockerProfilePtr profile)
{
    std::lock_guard lock(m_fieldsMutex);
    m_activeProfile = std::move(profile);
}

std::shared_ptr<WindowController> AppController::windowController() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_windowController;
}

void AppController::setWindowController(std::shared_ptr<WindowController> windowController)
{
    std::lock_guard lock(m_fieldsMutex);
    m_windowController = std::move(windowController);
}

// A null profile is logged and dropped. With notify set, the archived profile is posted before the
// recompilation is handed to the recompile service; the lists are reloaded only when the selected
// profile is the active one, and the refresh follows a page edit.
void AppController::reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                                       ReloadOperation reloadOperation, bool notify,
                                       const std::vector<CustomRulePtr>& customRules)
{
    if (!profile) {
        platform::generalLog().error("AppController was asked to reload no profile");
        return;
    }
    if (notify) {
        post(notifications::kProfileUpdate, {{"blockerProfile", archivedRecord(*profile)}});
    }
    m_recompileService->recompileAndReload({.profile = profile,
                                            .reloadType = reloadType,
                                            .reloadOperation = reloadOperation,
                                            .customRules = customRules,
                                            .reload = BlockerListReload::whenSelectedIsActive,
                                            .statusRefresh = StatusRefresh::pageEdit});
}

bool AppController::sharedStoreRestored() const
{
    return m_sharedDatabase->restored();
}

// The shared status is written first, then the application state. Both get the same identifier
// even if the shared write fails.
void AppController::storeActiveProfileID(const std::string& blockerProfileID)
{
    updateSharedActiveProfileID(blockerProfileID);
    m_appState->update([&](AppStateData& data) { data.activeProfileID = blockerProfileID; });
}

// The default profile is stored as active and then read back into the hub. With reload set, the
// recompile service also reloads the active blocker.
void AppController::changeActiveProfile(bool reload)
{
    const std::string defaultProfileID(BlockerProfile::kDefaultProfileID);
    storeActiveProfileID(defaultProfileID);
    // Unread (logged), the hub has no active profile until the next read.
    setActiveProfile(m_database->getBlockerProfile(defaultProfileID).value_or(nullptr));
    if (reload) {
        m_recompileService->reloadActiveProfileBlocker();
    }
}

// Posted on the default center with the hub as sender, on whichever thread calls this.
void AppController::post(std::string_view name, platform::NotificationUserInfo userInfo)
{
    platform::defaultCenter().post(std::string(name), this, std::move(userInfo));
}

// The name is copied into a std::string because a string_view may not outlive the call the
// dispatch returns from.
void AppController::postOnMainQueue(std::string_view name, platform::NotificationUserInfo userInfo)
{
    dispatch(platform::mainQueue(),
             [name = std::string(name), userInfo = std::move(userInfo)](
                 AppController& hub) mutable { hub.post(name, std::move(userInfo)); });
}

} // namespace qm
