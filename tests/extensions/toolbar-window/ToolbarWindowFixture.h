#pragma once

// The toolbar extension in the browser window with the hub in the test
// process: the real BrowserToolbarItem on xcb, light and English.

#include "BrowserWindowFixture.h"
#include "HubTestSupport.h"
#include "support/ScopedEnvironment.h"

#include <string>

#include <gtest/gtest.h>

namespace qmtest {

// What the interface's programs started by a test inherit: xcb, light
// English, no session bus, their leaks those of Qt's libraries.
struct InterfaceProgramEnvironment {
    ScopedEnvironment platform{"QT_QPA_PLATFORM", "xcb"};
    ScopedEnvironment appearance{"QUILLMERE_APPEARANCE", "light"};
    ScopedEnvironment language{"QUILLMERE_LANGUAGE", "en"};
    ScopedEnvironment noSessionBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    ScopedEnvironment leaks{"LSAN_OPTIONS", "suppressions=" QM_QT_LEAK_SUPPRESSIONS};
};

class ToolbarWindowTest : public HubTest {
protected:
    // The hub's start, whose request for a page reload an earlier window
    // served: no reload 4 s after the first validation races a test's loads.
    void SetUp() override
    {
        startHubAndSettle();
        serveStartReloadRequest();
    }

    // The popover's description, once it is open with its page rows
    // settled: named and enabled for a web page, else off.
    Json openPopover(BrowserWindowProcess& window, const std::string& blockRow, bool pageRows);
    // Clicks the popover's control and waits until the panel shows.
    void clickThrough(BrowserWindowProcess& window, const std::string& control,
                      const std::string& panel);
    // The stored request for a page reload served (cleared).
    void serveStartReloadRequest();
    // Waits until the popover has closed.
    bool popoverClosed(BrowserWindowProcess& window);

    InterfaceProgramEnvironment m_environment;
    BrowserWindowEnvironment m_browser{QM_BUNDLE_LIBEXEC_DIR, std::nullopt};
    Json m_button;
};

// The element's matches and how many of them show, as the page tells.
Json displayed(BrowserWindowProcess& window, const std::string& selector);
// Whether the page holds the element and shows none of its matches, or
// shows every one. A page that is still loading may not hold it yet: no
// match is neither.
bool hiddenOnPage(BrowserWindowProcess& window, const std::string& selector);
bool shownOnPage(BrowserWindowProcess& window, const std::string& selector);
// Waits until the page's script picks (its overlay, the root's one div,
// covers the page): the popover shows its visual panel before the page
// hears that picking began, and a click that comes first is an ordinary one.
bool pagePicks(BrowserWindowProcess& window);
Json popoverClick(BrowserWindowProcess& window, const std::string& control);
// The list the browser applied for the content blocker.
std::string appliedContentBlockerList(BrowserWindowEnvironment& browser);

} // namespace qmtest
