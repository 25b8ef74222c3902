/*
 * Helpers the toolbar tests share to open and drive the extension's popover and to read what the
 * page shows. openPopover waits for the toolbar item's laid-out rectangle before clicking, then
 * polls the extension's state. The page helpers all go through one "isDisplayed" command, which
 * returns a selector's match count and how many of those matches are displayed.
 */
#include "ToolbarWindowFixture.h"

#include "platform/Bundle.h"

namespace qmtest {

Json ToolbarWindowTest::openPopover(BrowserWindowProcess& window, const std::string& blockRow,
                                    bool pageRows)
{
    // The button has its place on the screen once the window is laid out.
    EXPECT_TRUE(eventually([&] {
        const auto rect =
            platform::toolbar_protocol::rectangleFromJson(m_browser.toolbarItem(window)["rect"]);
        // A rectangle of zero width or at the origin means the window is not laid out yet, so a
        // click would miss the button.
        return rect && rect->x > 0 && rect->width > 10;
    }));
    m_button = window.command(Json{{"command", "clickButton"}});
    Json state;
    // This wait is not asserted: on timeout the last polled state is returned, and callers check
    // its "open" themselves.
    eventually(
        [&] {
            state = m_browser.extensionState(window);
            const auto& block = state["controls"]["blockButton"];
            return state.value("open", false) && block["text"] == blockRow &&
                   block["enabled"] == pageRows;
        },
        30);
    return state;
}

void ToolbarWindowTest::clickThrough(BrowserWindowProcess& window, const std::string& control,
                                     const std::string& panel)
{
    popoverClick(window, control);
    EXPECT_TRUE(eventually([&] {
        return m_browser.extensionState(window)["controls"][panel]["visible"] == true;
    })) << control
        << " did not show " << panel;
}

void ToolbarWindowTest::serveStartReloadRequest()
{
    // Reads the whole stored shared data and writes it back, so only the reload flag changes.
    auto sharedData = storedSharedData();
    sharedData.setReload(0);
    storeSharedData(sharedData);
}

bool ToolbarWindowTest::popoverClosed(BrowserWindowProcess& window)
{
    // A missing "open" key defaults to true, so an incomplete state never counts as closed.
    return eventually([&] { return m_browser.extensionState(window).value("open", true) == false; },
                      60);
}

Json displayed(BrowserWindowProcess& window, const std::string& selector)
{
    return window.command(Json{{"command", "isDisplayed"}, {"selector", selector}})["value"];
}

bool hiddenOnPage(BrowserWindowProcess& window, const std::string& selector)
{
    const auto shown = displayed(window, selector);
    // For example, matches 2 and displayed 0 is hidden. The default of -1 keeps a missing count
    // from passing as 0.
    return shown.value("matches", 0) > 0 && shown.value("displayed", -1) == 0;
}

bool shownOnPage(BrowserWindowProcess& window, const std::string& selector)
{
    const auto shown = displayed(window, selector);
    // For example, 3 matches with 3 displayed is shown. 0 matches fails both checks.
    return shown.value("matches", 0) > 0 && shown.value("displayed", -1) == shown["matches"];
}

bool pagePicks(BrowserWindowProcess& window)
{
    return eventually([&] { return displayed(window, ":root > div")["matches"] == 1; });
}

Json popoverClick(BrowserWindowProcess& window, const std::string& control)
{
    return window.command(Json{{"command", "popoverClick"}, {"control", control}});
}

std::string appliedContentBlockerList(BrowserWindowEnvironment& browser)
{
    return browser.host({"applied-list", std::string(platform::Bundle::kContentBlockerIdentifier)});
}

} // namespace qmtest
