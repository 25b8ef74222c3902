#pragma once

#include "app/controls/PageHub.h"
#include "app/core/AlertPresenter.h"

#include <functional>
#include <optional>
#include <string>

namespace qm {

class AppState;
class SyncService;

// What the preferences window and its pages ask of the application's hub:
// the program gives the hub itself (AppControllerWindowHub). Main thread
// only, but for the state.
class PreferencesHub : public virtual PageHub {
public:
    virtual ~PreferencesHub() = default;

    virtual AppState& appState() const = 0;
    // Sync: its status and account, and turning it on and off.
    virtual SyncService& cloudController() const = 0;
    // The network answered when last looked at.
    virtual bool internetConnection() const = 0;
    // The browser last reported the content blocker, and the toolbar
    // extension, enabled.
    virtual bool blockerEnabled() const = 0;
    virtual bool extensionEnabled() const = 0;
    // After the state took a change of the built-in rule languages: saves it
    // and rebuilds the profiles' language rules; returns at once.
    virtual void applyLanguageChange() = 0;

    virtual void showOkayAlert(const std::string& message,
                               const std::optional<std::string>& information,
                               const std::function<void(ModalResponse)>& completionHandler) = 0;
};

} // namespace qm
