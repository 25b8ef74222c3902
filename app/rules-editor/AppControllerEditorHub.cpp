/*
 * Adapts the application's AppController and the shared InterfaceState to the editor's hub
 * interface. Profile, store, state, blocker and Safari queries, reloads and alerts are passed on
 * to the controller or to one of its services. The crSearch, crAdd and list-active flags live in
 * the InterfaceState. Changing crAdd also notifies the ControlsHub singleton so the controls read
 * the new value. File-data handlers are made fresh on each call and bound to the same controller.
 */
#include "app/rules-editor/AppControllerEditorHub.h"

#include "app/controls/ControlsHub.h"
#include "app/core/AppController.h"
#include "app/import-export/HubFileDataHandler.h"
#include "app/shell/QtLayoutDirection.h"

namespace qm {

// Both pointers are moved in unchecked. Every forwarding method therefore needs a non-null
// controller, and every flag accessor needs a non-null interface state.
AppControllerEditorHub::AppControllerEditorHub(std::shared_ptr<AppController> hub,
                                               std::shared_ptr<InterfaceState> interfaceState)
    : m_hub(std::move(hub))
    , m_interfaceState(std::move(interfaceState))
{
}

BlockerProfilePtr AppControllerEditorHub::selectedProfile() const
{
    return m_hub->selectedProfile();
}

StoreCommands& AppControllerEditorHub::storeCommands() const
{
    return m_hub->storeCommands();
}

AppState& AppControllerEditorHub::appState() const
{
    return m_hub->appState();
}

std::shared_ptr<FileDataHandler> AppControllerEditorHub::makeFileDataHandler() const
{
    // Each call returns a new handler that shares m_hub and has its own QtLayoutDirection. No
    // handler is cached between calls.
    return HubFileDataHandler::make(m_hub, std::make_shared<QtLayoutDirection>());
}

void AppControllerEditorHub::setCrAdd(bool value)
{
    // An unchanged value returns early, so the controls are notified only on a real change and a
    // repeated set does nothing.
    if (m_interfaceState->crAdd() == value) {
        return;
    }
    m_interfaceState->setCrAdd(value);
    // The notification comes after the state is written, so a control that reads crAdd in response
    // already sees the new value.
    ControlsHub::instance().notifyChanged();
}

bool AppControllerEditorHub::checkSelectedProfileActive() const
{
    // The save path combines this with blockerEnabled to decide whether to post the blocker alert
    // instead of saving.
    return m_hub->recompileService().checkSelectedProfileActive();
}

bool AppControllerEditorHub::blockerEnabled() const
{
    return m_hub->ruleController().blockerEnabled();
}

SafariServicesLevel AppControllerEditorHub::safariServices() const
{
    return m_hub->safariServices();
}

void AppControllerEditorHub::reloadProfileRules(const BlockerProfilePtr& profile,
                                                ReloadType reloadType,
                                                ReloadOperation reloadOperation, bool notify,
                                                const std::vector<CustomRulePtr>& customRules)
{
    m_hub->reloadProfileRules(profile, reloadType, reloadOperation, notify, customRules);
}

void AppControllerEditorHub::showOkayAlert(
    const std::string& message, const std::optional<std::string>& information,
    const std::function<void(ModalResponse)>& completionHandler)
{
    // The message, optional detail and completion handler go to the controller's alerts unchanged.
    m_hub->alerts().showOkayAlert(message, information, completionHandler);
}

void AppControllerEditorHub::showDeleteAlert(
    const std::string& message, const std::string& information,
    const std::function<void(ModalResponse)>& completionHandler)
{
    m_hub->alerts().showDeleteAlert(message, information, completionHandler);
}

} // namespace qm
