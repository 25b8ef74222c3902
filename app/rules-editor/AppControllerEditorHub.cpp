#include "app/rules-editor/AppControllerEditorHub.h"

#include "app/controls/ControlsHub.h"
#include "app/core/AppController.h"
#include "app/import-export/HubFileDataHandler.h"
#include "app/shell/QtLayoutDirection.h"

namespace qm {

AppControllerEditorHub::AppControllerEditorHub(std::shared_ptr<AppController> hub)
    : m_hub(std::move(hub))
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
    return HubFileDataHandler::make(m_hub, std::make_shared<QtLayoutDirection>());
}

bool AppControllerEditorHub::crSearch() const
{
    return m_hub->crSearch();
}

void AppControllerEditorHub::setCrSearch(bool value)
{
    m_hub->setCrSearch(value);
}

bool AppControllerEditorHub::crAdd() const
{
    return m_hub->crAdd();
}

void AppControllerEditorHub::setCrAdd(bool value)
{
    if (m_hub->crAdd() == value) {
        return;
    }
    m_hub->setCrAdd(value);
    ControlsHub::instance().notifyChanged();
}

void AppControllerEditorHub::setCrListActive(bool value)
{
    m_hub->setCrListActive(value);
}

bool AppControllerEditorHub::appActive() const
{
    return m_hub->appActive();
}

bool AppControllerEditorHub::checkSelectedProfileActive() const
{
    return m_hub->checkSelectedProfileActive();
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
    m_hub->showOkayAlert(message, information, completionHandler);
}

void AppControllerEditorHub::showDeleteAlert(
    const std::string& message, const std::string& information,
    const std::function<void(ModalResponse)>& completionHandler)
{
    m_hub->showDeleteAlert(message, information, completionHandler);
}

} // namespace qm
