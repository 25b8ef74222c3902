#pragma once

#include "browser-host/ContentBlockerApplier.h"
#include "browser-host/ControlSocket.h"
#include "browser-host/ToolbarButton.h"
#include "browser-host/ToolbarExtensionHost.h"
#include "browser-host/ToolbarWindow.h"

#include <chrono>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace qm {

struct BrowseOptions {
    std::optional<std::string> proxy;
    std::optional<std::string> url;
};

// The browser a person uses: one window with one web view, an address entry,
// back, forward, reload and a button per enabled toolbar extension. It
// applies the enabled content blockers' lists, hosts the toolbar extensions,
// injects their page script, reports the loads the content blockers blocked,
// and is driven by tests through its control socket.
class BrowserWindow final : public ToolbarWindow {
public:
    BrowserWindow(const BrowseOptions& options, std::function<void()> closed);
    ~BrowserWindow() override;
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    // ToolbarWindow
    WindowIds ids() const override { return {}; }
    Json pageProperties() const override;
    void reloadContentBlocker(const std::string& identifier,
                              std::function<void(Json error)> done) override;
    void dispatchMessageToPage(const std::string& name, const Json& userInfo) override;
    void reloadPage() override;
    void toolbarItemsNeedUpdate() override;

    void handleControlCommand(const Json& command, ControlSocket::Reply reply);

private:
    struct ToolbarExtension {
        std::unique_ptr<ToolbarButton> button;
        std::unique_ptr<ToolbarExtensionHost> host;
    };
    struct LoadWaiter {
        ControlSocket::Reply reply;
        unsigned timeoutSource = 0;
    };

    void buildWidgets();
    // F5 and Control-R reload the page, wherever the focus is in the window.
    // F5 and Control-R reload the page; Control-L takes the focus to the
    // address, its text selected.
    void addKeyboardShortcuts();
    void applyStoredState(std::function<void()> done);
    void updateToolbarExtensions();
    void load(const std::string& address);
    void validateAll();
    // The window came forward: each item is validated but one whose popover is
    // open, as the focus went to and from that popover and a validation would
    // turn it back to its first panel.
    void validateOnActivation();
    void blockedLoadReported(const std::string& page, const std::string& url);
    void flushBlocked();
    void loadChanged(WebKitLoadEvent event);
    void answerLoadWaiters();
    void waitForLoad(ControlSocket::Reply reply, double timeoutSeconds);
    std::optional<std::string> currentPageUrl() const;
    // A toolbar button's popover anchor: the button and this window on the screen.
    platform::toolbar_protocol::PopoverAnchor popoverAnchor(GtkWidget* button) const;
    void evaluate(const std::string& script, const char* world,
                  std::function<void(std::optional<Json>)> done);

    // Control commands (BrowserWindowControl.cpp).
    ToolbarExtension* toolbarExtension(const Json& command);
    void controlOpen(const Json& command, ControlSocket::Reply reply);
    void controlReload(const Json& command, ControlSocket::Reply reply);
    void controlWaitForLoad(const Json& command, ControlSocket::Reply reply);
    void controlClickButton(const Json& command, ControlSocket::Reply reply);
    void controlToolbarState(const Json& command, ControlSocket::Reply reply);
    // The window's title, the application's name, the address field's
    // placeholder, the text direction and where the focus is ("address",
    // "page", "other" or none).
    void controlWindowState(const Json& command, ControlSocket::Reply reply);
    void controlValidate(const Json& command, ControlSocket::Reply reply);
    void controlPopoverHook(const Json& command, ControlSocket::Reply reply);
    void controlPageScript(const Json& command, ControlSocket::Reply reply);
    void controlBlockedLoads(const Json& command, ControlSocket::Reply reply);
    void controlApply(const Json& command, ControlSocket::Reply reply);
    void controlClose(const Json& command, ControlSocket::Reply reply);

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self);

    std::function<void()> m_closed;
    WebKitNetworkSession* m_session = nullptr;
    WebKitWebContext* m_context = nullptr;
    WebKitUserContentManager* m_contentManager = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_toolbar = nullptr;
    GtkWidget* m_back = nullptr;
    GtkWidget* m_forward = nullptr;
    GtkWidget* m_address = nullptr;
    WebKitWebView* m_view = nullptr;
    std::unique_ptr<ContentBlockerApplier> m_applier;
    std::vector<ToolbarExtension> m_extensions;
    std::chrono::milliseconds m_answerTimeout;

    std::vector<std::string> m_blockedOnPage; // the current page's blocked loads
    std::vector<std::string> m_blockedBatch;  // not yet told to the extensions
    std::chrono::steady_clock::time_point m_lastBlockedBatch{};
    unsigned m_blockedFlushSource = 0;

    std::vector<LoadWaiter> m_loadWaiters;
    bool m_loading = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<ControlSocket> m_control; // last: no command arrives while the rest goes
};

} // namespace qm
