#pragma once

#include "platform/safari/SFSafariWindow.h"

#include <functional>
#include <optional>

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
};

} // namespace platform
