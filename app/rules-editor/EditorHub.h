#pragma once

#include "app/controls/PageHub.h"
#include "app/core/AlertPresenter.h"
#include "app/core/SafariServicesLevel.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/ReloadOperation.h"
#include "model/ReloadType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class AppState;
class FileDataHandler;
class FilePanels;
class StoreCommands;

// What the custom-rule editor asks of the application's hub: the program
// gives the hub itself (AppControllerEditorHub), tests a recording one. The
// store commands and the state are used on any thread; everything else on
// the main thread. The editor reaches the stores only through the commands.
class EditorHub : public virtual PageHub {
public:
    virtual ~EditorHub() = default;

    // The profile selected in the sidebar; null before there is one.
    virtual BlockerProfilePtr selectedProfile() const = 0;
    // What the editor changes in and reads from the stores.
    virtual StoreCommands& storeCommands() const = 0;
    virtual AppState& appState() const = 0;
    // A new handler for one file operation (the examples, a website list,
    // an export); none where the page runs without the program's file operations.
    virtual std::shared_ptr<FileDataHandler> makeFileDataHandler() const = 0;
    // The save panels of export and sharing (main thread).
    virtual FilePanels& filePanels() = 0;

    // The list shows search results.
    virtual bool crSearch() const = 0;
    virtual void setCrSearch(bool value) = 0;
    // The rule form is open.
    virtual bool crAdd() const = 0;
    virtual void setCrAdd(bool value) = 0;
    // The list is busy (loading, or a command with progress).
    virtual void setCrListActive(bool value) = 0;
    // Busy: the sidebar's operation, the list's work or the open form.
    virtual bool appActive() const = 0;

    // The selected profile is the one the browser applies.
    virtual bool checkSelectedProfileActive() const = 0;
    // The browser last reported the content blocker enabled.
    virtual bool blockerEnabled() const = 0;
    virtual SafariServicesLevel safariServices() const = 0;

    // Recompiles the profile's rules; returns at once.
    virtual void reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                                    ReloadOperation reloadOperation, bool notify,
                                    const std::vector<CustomRulePtr>& customRules) = 0;

    virtual void showOkayAlert(const std::string& message,
                               const std::optional<std::string>& information,
                               const std::function<void(ModalResponse)>& completionHandler) = 0;
    virtual void showDeleteAlert(const std::string& message, const std::string& information,
                                 const std::function<void(ModalResponse)>& completionHandler) = 0;
};

} // namespace qm
