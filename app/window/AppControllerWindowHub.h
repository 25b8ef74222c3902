/*
 * Declares the hub that serves both the window and the preferences. It can be made only through
 * make, which returns it in a shared_ptr. Its two const shared pointers are fixed at construction
 * and kept for the object's whole life.
 */
#pragma once

#include "app/window/PreferencesHub.h"
#include "app/window/WindowHub.h"

#include <memory>

namespace qm {

// A forward declaration is enough, because this header holds the controller only through a
// shared_ptr.
class AppController;

// The window's and the preferences' hub in the program: the application's
// AppController, shared, so work the window left on a queue keeps it until
// that work has run. The one window file that sees the hub itself.
class AppControllerWindowHub final : public WindowHub,
                                     public PreferencesHub,
                                     public std::enable_shared_from_this<AppControllerWindowHub> {
public:
    // This is the only way to build one, and the result is always owned by a shared_ptr, as
    // shared() requires.
    static std::shared_ptr<AppControllerWindowHub>
    make(std::shared_ptr<AppController> hub, std::shared_ptr<InterfaceState> interfaceState);

    // WindowHub.
    std::shared_ptr<WindowHub> shared() override;
    AppState& appState() const override;
    StoreCommands& storeCommands() const override;
    RuleBookkeeping& ruleBookkeeping() const override;
    bool sharedStoreRestored() const override;
    void removeProfileFiles(const std::string& blockerProfileID) override;
    std::shared_ptr<FileDataHandler> makeFileDataHandler() override;
    bool storeProfileDuplicate(const std::string& sourceID, const BlockerProfilePtr& copy) override;

    BlockerProfilePtr selectedProfile() const override;
    void setSelectedProfile(BlockerProfilePtr profile) override;
    BlockerProfilePtr activeProfile() const override;
    void setActiveProfile(BlockerProfilePtr profile) override;
    void storeActiveProfileID(const std::string& blockerProfileID) override;
    bool checkSelectedProfileActive() const override;
    bool checkBlockerEnabled() override;
    SWSharedData sharedData() const override;
    void updateSharedData(std::int64_t mode) override;
    void recompileAndReload(RecompileRequest request) override;
    void reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                            ReloadOperation reloadOperation, bool notify,
                            const std::vector<CustomRulePtr>& customRules) override;

    // Dereferenced without a check, so the interface state passed to make must not be null.
    InterfaceState& interfaceState() const override { return *m_interfaceState; }

    void showDeleteAlert(const std::string& message, const std::string& information,
                         const std::function<void(ModalResponse)>& completionHandler) override;
    void showExtensionAlert(const std::function<void(ModalResponse)>& completionHandler) override;
    void showReloadingFailed() override;
    void openURL(const std::string& url) override;
    void rateApp() override;
    std::string writeReviewURL(std::string_view scheme) const override;

    // PreferencesHub.
    SyncService& cloudController() const override;
    bool internetConnection() const override;
    bool extensionEnabled() const override;
    void applyLanguageChange() override;

    // Both.
    bool blockerEnabled() const override;
    void showOkayAlert(const std::string& message, const std::optional<std::string>& information,
                       const std::function<void(ModalResponse)>& completionHandler) override;

private:
    // Private, so that no instance can exist outside a shared_ptr.
    AppControllerWindowHub(std::shared_ptr<AppController> hub,
                           std::shared_ptr<InterfaceState> interfaceState);

    // Shared ownership keeps the controller alive for as long as this hub exists.
    const std::shared_ptr<AppController> m_hub;
    const std::shared_ptr<InterfaceState> m_interfaceState;
};

} // namespace qm
