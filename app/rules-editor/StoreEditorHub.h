#pragma once

#include "app/core/FileDataHandler.h"
#include "app/core/StoreCommands.h"
#include "app/core/StoreSet.h"
#include "app/rules-editor/EditorHub.h"
#include "app/shell/FilePanels.h"
#include "app/state/InterfaceState.h"

namespace qm {

// The editor's hub for a page without the application's hub (pictures,
// benchmarks, tests): the stores given, the busy flags in memory, the
// selected profile fixed; nothing is recompiled and no alert is shown (an
// okay alert answers OK, a delete alert Cancel). A failed store command is
// told through showOkayAlert on the main queue while the hub lives. File
// operations go through the handlers given (none by default) and panels
// answer Cancel unless given.
class StoreEditorHub : public EditorHub, protected StoreFailureTeller {
public:
    using Stores = StoreSet;

    // The stores outlive the hub.
    StoreEditorHub(Stores stores, BlockerProfilePtr selectedProfile);

    void setSelectedProfile(BlockerProfilePtr profile) { m_profile = std::move(profile); }
    // The sidebar's own busy state.
    void setSidebarActive(bool value) { m_interface.setAppActive(value); }
    bool crListActive() const { return m_interface.crListActive(); }
    using FileDataHandlerFactory = std::function<std::shared_ptr<FileDataHandler>()>;
    // What makes the file operations' handlers (none unless given).
    void setFileDataHandlerFactory(FileDataHandlerFactory factory)
    {
        m_makeFileDataHandler = std::move(factory);
    }
    // The panels to show (they outlive the hub); none for ones that cancel.
    void setFilePanels(FilePanels* panels) { m_panels = panels ? panels : &m_cancellingPanels; }

    BlockerProfilePtr selectedProfile() const override { return m_profile; }
    StoreCommands& storeCommands() const override { return m_commands; }
    AppState& appState() const override { return m_stores.appState; }
    std::shared_ptr<FileDataHandler> makeFileDataHandler() const override
    {
        return m_makeFileDataHandler ? m_makeFileDataHandler() : nullptr;
    }
    FilePanels& filePanels() override { return *m_panels; }
    bool crSearch() const override { return m_interface.crSearch(); }
    void setCrSearch(bool value) override { m_interface.setCrSearch(value); }
    bool crAdd() const override { return m_interface.crAdd(); }
    void setCrAdd(bool value) override { m_interface.setCrAdd(value); }
    void setCrListActive(bool value) override { m_interface.setCrListActive(value); }
    bool appActive() const override { return m_interface.appActive(); }
    bool checkSelectedProfileActive() const override { return false; }
    bool blockerEnabled() const override { return true; }
    SafariServicesLevel safariServices() const override
    {
        return SafariServicesLevel::contentBlockerManager2;
    }
    void reloadProfileRules(const BlockerProfilePtr&, ReloadType, ReloadOperation, bool,
                            const std::vector<CustomRulePtr>&) override
    {
    }
    void showOkayAlert(const std::string& message, const std::optional<std::string>& information,
                       const std::function<void(ModalResponse)>& completionHandler) override;
    void showDeleteAlert(const std::string& message, const std::string& information,
                         const std::function<void(ModalResponse)>& completionHandler) override;

protected:
    // The failure's alert through showOkayAlert on the main queue.
    void tellStoreFailure(StoreFailure failure) override;

private:
    Stores m_stores;
    mutable StoreCommands m_commands;
    // Held by the alerts queued for the main thread: they skip a hub gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    BlockerProfilePtr m_profile;
    InterfaceState m_interface;
    FileDataHandlerFactory m_makeFileDataHandler;
    // Closes every panel with Cancel.
    class CancellingPanels final : public FilePanels {
    public:
        void beginOpenPanel(QWidget*, const OpenPanelOptions&, PanelCompletion completion) override
        {
            completion({});
        }
        void beginSavePanel(QWidget*, const SavePanelOptions&, PanelCompletion completion) override
        {
            completion({});
        }
    };
    CancellingPanels m_cancellingPanels;
    FilePanels* m_panels = &m_cancellingPanels;
};

} // namespace qm
