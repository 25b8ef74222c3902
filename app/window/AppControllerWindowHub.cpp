/*
 * Implements both hub interfaces by forwarding each call to the shared AppController or to one of
 * its parts. Profile files, shared data, reloading and language changes go to the recompile
 * service. Alerts and links go to the alerts object, and blocker and extension state comes from
 * the rule controller. The hub keeps only its two shared pointers, so every answer reflects the
 * controller's state at the moment of the call. shared() depends on the object having been created
 * by make, which hands it out in a shared_ptr.
 */
#include "app/window/AppControllerWindowHub.h"

#include "app/core/AppController.h"
#include "app/core/ProfileDuplicate.h"
#include "app/import-export/HubFileDataHandler.h"
#include "app/shell/QtLayoutDirection.h"

#include <utility>

namespace qm {

std::shared_ptr<AppControllerWindowHub>
AppControllerWindowHub::make(std::shared_ptr<AppController> hub,
                             std::shared_ptr<InterfaceState> interfaceState)
{
    // make_shared cannot reach the private constructor, so the object is built with new and passed
    // straight to a shared_ptr, which is what lets shared_from_this work.
    return std::shared_ptr<AppControllerWindowHub>(
        new AppControllerWindowHub(std::move(hub), std::move(interfaceState)));
}

AppControllerWindowHub::AppControllerWindowHub(std::shared_ptr<AppController> hub,
                                               std::shared_ptr<InterfaceState> interfaceState)
    : m_hub(std::move(hub))
    , m_interfaceState(std::move(interfaceState))
{
}

std::shared_ptr<WindowHub> AppControllerWindowHub::shared()
{
    // The pointer returned shares ownership with the one make created, so queued work that holds
    // it keeps this hub, and through it the controller, alive.
    return shared_from_this();
}

AppState& AppControllerWindowHub::appState() const
{
    return m_hub->appState();
}

StoreCommands& AppControllerWindowHub::storeCommands() const
{
    return m_hub->storeCommands();
}

RuleBookkeeping& AppControllerWindowHub::ruleBookkeeping() const
{
    return m_hub->ruleBookkeeping();
}

bool AppControllerWindowHub::sharedStoreRestored() const
{
    return m_hub->sharedStoreRestored();
}

void AppControllerWindowHub::removeProfileFiles(const std::string& blockerProfileID)
{
    m_hub->recompileService().removeProfileFiles(blockerProfileID);
}

std::shared_ptr<FileDataHandler> AppControllerWindowHub::makeFileDataHandler()
{
    // The examples follow the interface's layout direction.
    return HubFileDataHandler::make(m_hub, std::make_shared<QtLayoutDirection>());
}

bool AppControllerWindowHub::storeProfileDuplicate(const std::string& sourceID,
                                                   const BlockerProfilePtr& copy)
{
    // The qm:: qualification calls the free function rather than this member, which would
    // otherwise call itself.
    return qm::storeProfileDuplicate(*m_hub, sourceID, copy);
}

BlockerProfilePtr AppControllerWindowHub::selectedProfile() const
{
    return m_hub->selectedProfile();
}

void AppControllerWindowHub::setSelectedProfile(BlockerProfilePtr profile)
{
    m_hub->setSelectedProfile(std::move(profile));
}

BlockerProfilePtr AppControllerWindowHub::activeProfile() const
{
    return m_hub->activeProfile();
}

void AppControllerWindowHub::setActiveProfile(BlockerProfilePtr profile)
{
    m_hub->setActiveProfile(std::move(profile));
}

void AppControllerWindowHub::storeActiveProfileID(const std::string& blockerProfileID)
{
    m_hub->storeActiveProfileID(blockerProfileID);
}

bool AppControllerWindowHub::checkSelectedProfileActive() const
{
    return m_hub->recompileService().checkSelectedProfileActive();
}

bool AppControllerWindowHub::checkBlockerEnabled()
{
    // This asks the controller and is non-const, whereas blockerEnabled reads the value the rule
    // controller already holds.
    return m_hub->checkBlockerEnabled();
}

SWSharedData AppControllerWindowHub::sharedData() const
{
    return m_hub->sharedData();
}

void AppControllerWindowHub::updateSharedData(std::int64_t mode)
{
    m_hub->recompileService().updateSharedData(mode);
}

void AppControllerWindowHub::recompileAndReload(RecompileRequest request)
{
    m_hub->recompileService().recompileAndReload(std::move(request));
}

void AppControllerWindowHub::reloadProfileRules(const BlockerProfilePtr& profile,
                                                ReloadType reloadType,
                                                ReloadOperation reloadOperation, bool notify,
                                                const std::vector<CustomRulePtr>& customRules)
{
    m_hub->reloadProfileRules(profile, reloadType, reloadOperation, notify, customRules);
}

void AppControllerWindowHub::showDeleteAlert(
    const std::string& message, const std::string& information,
    const std::function<void(ModalResponse)>& completionHandler)
{
    m_hub->alerts().showDeleteAlert(message, information, completionHandler);
}

void AppControllerWindowHub::showExtensionAlert(
    const std::function<void(ModalResponse)>& completionHandler)
{
    m_hub->alerts().showExtensionAlert(completionHandler);
}

void AppControllerWindowHub::showReloadingFailed()
{
    m_hub->alerts().showReloadingFailed();
}

void AppControllerWindowHub::openURL(const std::string& url)
{
    m_hub->alerts().openURL(url);
}

void AppControllerWindowHub::rateApp()
{
    m_hub->alerts().rateApp();
}

std::string AppControllerWindowHub::writeReviewURL(std::string_view scheme) const
{
    // A static call: the URL depends only on the scheme and not on the controller.
    return AppAlerts::writeReviewURL(scheme);
}

SyncService& AppControllerWindowHub::cloudController() const
{
    return m_hub->cloudController();
}

bool AppControllerWindowHub::internetConnection() const
{
    return m_hub->internetConnection();
}

bool AppControllerWindowHub::blockerEnabled() const
{
    // Reads the rule controller's current value without checking again; checkBlockerEnabled is the
    // call that asks the controller.
    return m_hub->ruleController().blockerEnabled();
}

bool AppControllerWindowHub::extensionEnabled() const
{
    return m_hub->ruleController().extensionEnabled();
}

void AppControllerWindowHub::applyLanguageChange()
{
    m_hub->recompileService().applyLanguageChange();
}

void AppControllerWindowHub::showOkayAlert(
    const std::string& message, const std::optional<std::string>& information,
    const std::function<void(ModalResponse)>& completionHandler)
{
    m_hub->alerts().showOkayAlert(message, information, completionHandler);
}

} // namespace qm
