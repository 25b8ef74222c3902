#pragma once

#include "app/controls/PageHub.h"
#include "app/core/AlertPresenter.h"
#include "app/core/RecompileRequest.h"
#include "app/core/SharedDataMode.h"
#include "app/state/InterfaceState.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/ReloadOperation.h"
#include "model/ReloadType.h"
#include "model/SWSharedData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class AppState;
class FileDataHandler;
class RuleBookkeeping;
class StoreCommands;

// What the main window, its sidebar and its pages ask of the application's
// hub: the program gives the hub itself (AppControllerWindowHub). The stores
// and the state are used on any thread; everything else on the main thread
// unless it says otherwise. The window reaches the stores only through the
// hub's store commands.
class WindowHub : public virtual PageHub {
public:
    virtual ~WindowHub() = default;

    // This access, held by work queued beyond the caller's life.
    virtual std::shared_ptr<WindowHub> shared() = 0;

    virtual AppState& appState() const = 0;
    // What the window changes in and reads from the stores (any thread).
    virtual StoreCommands& storeCommands() const = 0;
    virtual RuleBookkeeping& ruleBookkeeping() const = 0;
    // The shared store was made again from its template at this start.
    virtual bool sharedStoreRestored() const = 0;
    // Removes the profile's compiled store and rule list behind the rule
    // jobs queued before; files that stay are logged. Any thread.
    virtual void removeProfileFiles(const std::string& blockerProfileID) = 0;
    // A new handler for one file operation (import, export, examples), its
    // examples in the interface's layout direction.
    virtual std::shared_ptr<FileDataHandler> makeFileDataHandler() = 0;
    // Stores `copy` as a duplicate of the source profile with its rules;
    // false (the user told) when the source's rules cannot be read. Any thread.
    [[nodiscard]] virtual bool storeProfileDuplicate(const std::string& sourceID,
                                                     const BlockerProfilePtr& copy) = 0;

    // The profiles: selected in the sidebar, and the one the browser applies.
    virtual BlockerProfilePtr selectedProfile() const = 0;
    virtual void setSelectedProfile(BlockerProfilePtr profile) = 0;
    virtual BlockerProfilePtr activeProfile() const = 0;
    virtual void setActiveProfile(BlockerProfilePtr profile) = 0;
    // Names the active profile in the shared status and the state.
    virtual void storeActiveProfileID(const std::string& blockerProfileID) = 0;
    virtual bool checkSelectedProfileActive() const = 0;
    // The browser last reported the content blocker enabled.
    virtual bool blockerEnabled() const = 0;
    // The browser reported the content blocker enabled; when not, the user
    // is asked to turn it on.
    virtual bool checkBlockerEnabled() = 0;
    // A copy of the hub's shared status.
    virtual SWSharedData sharedData() const = 0;
    // Re-reads and refreshes the shared status (SharedDataMode). Any thread.
    virtual void updateSharedData(std::int64_t mode) = 0;
    // Runs the recompilation and its reload on the rule queue; returns at
    // once. Any thread.
    virtual void recompileAndReload(RecompileRequest request) = 0;
    // Recompiles the profile's rules; returns at once.
    virtual void reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                                    ReloadOperation reloadOperation, bool notify,
                                    const std::vector<CustomRulePtr>& customRules) = 0;

    // The windows' busy flags and description widths (main thread).
    virtual InterfaceState& interfaceState() const = 0;

    virtual void showOkayAlert(const std::string& message,
                               const std::optional<std::string>& information,
                               const std::function<void(ModalResponse)>& completionHandler) = 0;
    virtual void showDeleteAlert(const std::string& message, const std::string& information,
                                 const std::function<void(ModalResponse)>& completionHandler) = 0;
    virtual void
    showExtensionAlert(const std::function<void(ModalResponse)>& completionHandler) = 0;
    virtual void showReloadingFailed() = 0;

    virtual void openURL(const std::string& url) = 0;
    // The store's page for a review, and its address with the scheme.
    virtual void rateApp() = 0;
    virtual std::string writeReviewURL(std::string_view scheme) const = 0;
};

} // namespace qm
