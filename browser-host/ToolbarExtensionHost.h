#pragma once

#include "browser-host/ExtensionProcess.h"
#include "browser-host/KnownExtension.h"
#include "browser-host/ToolbarWindow.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <glib-unix.h>
#include <glib.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// Hosts one toolbar extension for the window, on the window's GLib loop: it
// starts the extension when first needed (and again after it died), speaks
// the toolbar protocol with it, answers its requests from the window and
// sends it the window's hooks. The extension cannot stall the window: writes
// never block, a line over the limit ends the connection, a bad frame is
// logged and dropped, and a validation without an answer in time counts as
// enabled without badge.
class ToolbarExtensionHost {
public:
    using HookReply = std::function<void(std::optional<Json> value)>;

    ToolbarExtensionHost(KnownExtension extension, std::int64_t itemId, ToolbarWindow& window,
                         ToolbarItemView& item, std::chrono::milliseconds answerTimeout);
    ~ToolbarExtensionHost();
    ToolbarExtensionHost(const ToolbarExtensionHost&) = delete;
    ToolbarExtensionHost& operator=(const ToolbarExtensionHost&) = delete;

    const KnownExtension& extension() const { return m_extension; }
    std::int64_t itemId() const { return m_itemId; }
    bool isRunning() const { return m_process.has_value(); }
    std::optional<pid_t> pid() const;
    bool popoverShown() const { return m_popoverShown; }
    int restarts() const { return m_starts > 0 ? m_starts - 1 : 0; }

    // Hooks (each starts the extension when it is not running).
    void validate();
    // A click on the button: shows the popover from the anchor, or closes it.
    void click(const platform::toolbar_protocol::PopoverAnchor& anchor);
    void pageMessage(const std::string& name, const Json& userInfo);
    void blocked(const std::string& contentBlocker, const std::vector<std::string>& urls);
    void willNavigate(const std::optional<std::string>& url);
    // Test hooks of the popover; reply gets the extension's value, or none
    // when it does not answer in time.
    void popoverTestHook(std::string_view hook, Json fields, HookReply reply);

private:
    struct PendingHook {
        HookReply reply;
        unsigned timeoutSource = 0;
    };

    bool ensureRunning();
    void stop(const char* reason);
    void sendHook(std::string_view hook, Json fields);
    void sendHookWithReply(std::string_view hook, Json fields, HookReply reply);
    void send(const Json& frame);
    void flush();
    void readAvailable();
    void receive(const Json& frame);
    void answerRequest(const Json& request);
    void runCommand(const Json& command);
    void popoverClosed();
    void hookTimedOut(std::int64_t id);

    static gboolean onReadable(gint fd, GIOCondition condition, gpointer self);
    static gboolean onWritable(gint fd, GIOCondition condition, gpointer self);

    KnownExtension m_extension;
    std::int64_t m_itemId;
    ToolbarWindow& m_window;
    ToolbarItemView& m_item;
    std::chrono::milliseconds m_answerTimeout;

    std::optional<ExtensionProcess> m_process;
    unsigned m_readSource = 0;
    unsigned m_writeSource = 0;
    platform::toolbar_protocol::LineSplitter m_lines;
    std::string m_outgoing;
    std::map<std::int64_t, PendingHook> m_pendingHooks;
    std::int64_t m_nextHookId = 1;
    bool m_popoverShown = false;
    int m_starts = 0;
    // Answers that come back later (reloads) check it before they reach this host.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qm
