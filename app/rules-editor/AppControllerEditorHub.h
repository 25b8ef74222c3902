#pragma once

#include "app/rules-editor/EditorHub.h"
#include "app/shell/QtFilePanels.h"
#include "app/state/InterfaceState.h"

#include <memory>

namespace qm {

class AppController;

// The editor's hub in the program: the application's AppController and the
// windows' interface state. A change of crAdd is told to the controls, which
// read it through their HubAccess.
class AppControllerEditorHub final : public EditorHub {
public:
    // Shares both: work the editor left on a queue (a rule list still
    // loading) keeps them until that work has run.
    AppControllerEditorHub(std::shared_ptr<AppController> hub,
                           std::shared_ptr<InterfaceState> interfaceState);

    BlockerProfilePtr selectedProfile() const override;
    StoreCommands& storeCommands() const override;
    AppState& appState() const override;
    // The hub's own handler; the examples follow the interface's direction.
    std::shared_ptr<FileDataHandler> makeFileDataHandler() const override;
    FilePanels& filePanels() override { return m_panels; }

    bool crSearch() const override { return m_interfaceState->crSearch(); }
    void setCrSearch(bool value) override { m_interfaceState->setCrSearch(value); }
    bool crAdd() const override { return m_interfaceState->crAdd(); }
    void setCrAdd(bool value) override;
    void setCrListActive(bool value) override { m_interfaceState->setCrListActive(value); }
    bool appActive() const override { return m_interfaceState->appActive(); }

    bool checkSelectedProfileActive() const override;
    bool blockerEnabled() const override;
    SafariServicesLevel safariServices() const override;

    void reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                            ReloadOperation reloadOperation, bool notify,
                            const std::vector<CustomRulePtr>& customRules) override;

    void showOkayAlert(const std::string& message, const std::optional<std::string>& information,
                       const std::function<void(ModalResponse)>& completionHandler) override;
    void showDeleteAlert(const std::string& message, const std::string& information,
                         const std::function<void(ModalResponse)>& completionHandler) override;

private:
    std::shared_ptr<AppController> m_hub;
    std::shared_ptr<InterfaceState> m_interfaceState;
    QtFilePanels m_panels;
};

} // namespace qm
