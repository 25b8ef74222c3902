#pragma once

#include "browser-host/ControlSocket.h"
#include "browser-host/KnownExtension.h"

#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>

namespace qm {

// Where a preferences window of this process listens:
// R/browser/preferences-<pid>.sock (not a browser window's name, so the
// windows told to apply a change never ask it).
std::filesystem::path preferencesControlSocket(int pid);

// The browser's settings of one extension: a window titled with its name,
// showing what it does and one switch that enables or disables it, centred on
// the window that asked when its rectangle is given. A flip is stored at once
// and the open browser windows apply it before the switch takes another; a
// flip that cannot be stored goes back. Tests drive it through its control
// socket: {"command":"state"} (the switch and the stored state),
// {"command":"toggle"} (flips the switch as a click does),
// {"command":"window"} (its title, its rectangle and its description's on
// the screen),
// {"command":"close"}.
class PreferencesWindow final {
public:
    PreferencesWindow(KnownExtension extension,
                      std::optional<platform::toolbar_protocol::Rectangle> centredOn,
                      std::function<void()> closed);
    ~PreferencesWindow();
    PreferencesWindow(const PreferencesWindow&) = delete;
    PreferencesWindow& operator=(const PreferencesWindow&) = delete;

private:
    using Json = ControlSocket::Json;

    void buildWidgets();
    void switchFlipped();
    bool storedEnabled() const;
    void handleControlCommand(const Json& command, ControlSocket::Reply reply);

    KnownExtension m_extension;
    std::optional<platform::toolbar_protocol::Rectangle> m_centredOn;
    std::function<void()> m_closed;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_summary = nullptr;
    GtkWidget* m_switch = nullptr;
    // Set while the switch is put back, so that it is not stored again.
    bool m_reverting = false;
    std::unique_ptr<ControlSocket> m_control;
};

// The window of the extension until it is closed; 1 without a display.
int runPreferencesWindow(const KnownExtension& extension,
                         const std::optional<platform::toolbar_protocol::Rectangle>& centredOn);

} // namespace qm
