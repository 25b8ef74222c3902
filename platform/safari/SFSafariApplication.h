#pragma once

#include "platform/safari/SFSafariWindow.h"
#include "platform/safari/ToolbarProtocol.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The browser as the toolbar extension sees it.
class SFSafariApplication {
public:
    SFSafariApplication() = delete;

    // The frontmost window; nothing when there is none. The completion runs
    // on a thread of the browser's choosing, never the main thread.
    static void getActiveWindowWithCompletionHandler(
        std::function<void(std::optional<SFSafariWindow>)> completionHandler);
    // The browser validates the extension's toolbar items again.
    static void setToolbarItemsNeedUpdate();
    // Opens the browser's settings of the extension (a window of the browser
    // stand-in, detached), centred on the caller's window when its rectangle
    // on the screen is given. The completion runs once on the caller's
    // thread, with an error text when the window could not be started.
    static void showPreferencesForExtensionWithIdentifier(
        const std::string& identifier,
        const std::function<void(std::optional<std::string> error)>& completionHandler,
        const std::optional<toolbar_protocol::Rectangle>& centredOn = std::nullopt);
};

} // namespace platform
