#pragma once

#include "platform/safari/ToolbarProtocol.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm {

using platform::toolbar_protocol::Json;

// The ids the window gives its one window, tab and page; a page keeps its id
// across navigations.
struct WindowIds {
    std::int64_t window = 1;
    std::int64_t tab = 2;
    std::int64_t page = 3;
};

// What a hosted toolbar extension asks of the browser window.
class ToolbarWindow {
public:
    virtual ~ToolbarWindow() = default;

    virtual WindowIds ids() const = 0;
    // {"url": string or null, "title", "active"} of the window's page.
    virtual Json pageProperties() const = 0;
    // The content blocker reloads in a child process, off the window's loop;
    // done gets null once the window applied the new list, else the error.
    virtual void reloadContentBlocker(const std::string& identifier,
                                      std::function<void(Json error)> done) = 0;
    // Runs the script's message handler in the page's world.
    virtual void dispatchMessageToPage(const std::string& name, const Json& userInfo) = 0;
    // Reloads the page once the stored content-blocker lists are in force.
    virtual void reloadPage() = 0;
    // Every extension validates its item again.
    virtual void toolbarItemsNeedUpdate() = 0;
};

// One extension's toolbar button as the extension changes it.
class ToolbarItemView {
public:
    virtual ~ToolbarItemView() = default;
    virtual void setImage(const std::optional<std::string>& imageName) = 0;
    virtual void setBadge(const std::optional<std::string>& badge) = 0;
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace qm
