// The toolbar extension in the browser window, as a person uses it: the
// button opens the real popover under itself, and a click elsewhere closes it.

#include "ToolbarWindowFixture.h"
#include "platform/Bundle.h"
#include "platform/Subprocess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <fstream>
#include <string>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace {

using namespace qmtest;

// Whether the process is gone (or left only as a zombie for its reaper).
bool hasEnded(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(status, text);
    const auto state = text.rfind(") ");
    return !status || state == std::string::npos || text.substr(state + 2, 1) == "Z";
}

// A click of the pointer's first button at a point of the window (which may
// lie outside it), as the X server delivers it to the window's program.
void clickInWindow(unsigned long window, int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.subwindow = None;
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XFlush(display);
    XCloseDisplay(display);
}

// The pointer moved to a point of the screen and a click of its first
// button where it is, as a person's: through the X server's test extension
// (xdotool), so a window that holds the pointer takes them.
bool movePointerOnScreen(int x, int y)
{
    return platform::runSubprocess(
               {"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)})
        .succeeded();
}

bool clickOnScreen()
{
    return platform::runSubprocess({"/usr/bin/xdotool", "click", "1"}).succeeded();
}

// The half of the covered page the pointer last moved in, as the page saw it.
bool pointerOnPage(BrowserWindowProcess& window, const std::string& half)
{
    return displayed(window, "body[data-pointer=" + half + "]").value("matches", 0) == 1;
}

TEST_F(ToolbarWindowTest, TheButtonOpensThePopoverUnderItselfOnTheMainPanel)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(window->command(Json{{"command", "open"}, {"url", kPage}})["ok"], true);
    const auto state = openPopover(*window, "Block first.test", true);
    ASSERT_EQ(state.value("open", false), true) << state.dump();

    const auto& controls = state["controls"];
    EXPECT_EQ(controls["mainStackView"]["visible"], true);
    EXPECT_EQ(controls["reloadStackView"]["visible"], false);
    EXPECT_EQ(controls["statusButton"]["text"], "Turn Off Content Blocking");
    EXPECT_EQ(controls["profileButton"]["text"], "Default Profile");
    EXPECT_EQ(controls["blockButton"]["enabled"], true);
    EXPECT_EQ(controls["secureButton"]["text"], "Secure first.test");

    // Under the button: its arrow at the button's middle, just below it.
    const auto rect = platform::toolbar_protocol::rectangleFromJson(m_button["rect"]);
    ASSERT_TRUE(rect) << m_button.dump();
    const auto& frame = state["frame"];
    EXPECT_NEAR(frame["y"].get<double>(), rect->y + rect->height + 2, 1);
    EXPECT_NEAR(frame["x"].get<double>() + state["arrowX"].get<double>(), rect->x + rect->width / 2,
                1);
    EXPECT_EQ(m_browser.toolbarItem(*window)["popoverShown"], true);

    // The program ends with the window's connection.
    const auto pid = m_browser.toolbarItem(*window)["pid"];
    ASSERT_TRUE(pid.is_number_integer());
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(eventually([&] { return hasEnded(pid.get<pid_t>()); }));
}

TEST_F(ToolbarWindowTest, AFilePageShowsTheGenericRowsDisabled)
{
    const TempDir pages;
    const auto page = pages.path() / "page.html";
    std::ofstream(page) << "<!doctype html><title>Local</title><p>A local page</p>";
    const auto window = m_browser.openWindow();
    // First a web page, whose rows the local page's must replace.
    ASSERT_EQ(window->command(Json{{"command", "open"}, {"url", kPage}})["ok"], true);
    ASSERT_EQ(openPopover(*window, "Block first.test", true).value("open", false), true);
    window->command(Json{{"command", "clickButton"}});
    ASSERT_TRUE(
        eventually([&] { return m_browser.extensionState(*window).value("open", true) == false; }));

    ASSERT_EQ(window->command(Json{{"command", "open"}, {"url", "file://" + page.string()}})["ok"],
              true);
    const auto state = openPopover(*window, "Block Website", false);
    ASSERT_EQ(state.value("open", false), true) << state.dump();
    const auto& controls = state["controls"];
    for (const char* row :
         {"visualBlockButton", "blockButton", "secureButton", "whitelistButton"}) {
        EXPECT_EQ(controls[row]["enabled"], false) << row;
    }
    EXPECT_EQ(controls["secureButton"]["text"], "Secure Website");
    EXPECT_EQ(controls["whitelistButton"]["text"], "Allow Website");
    EXPECT_EQ(controls["statusButton"]["enabled"], true);
    EXPECT_EQ(controls["profileButton"]["enabled"], true);
}

TEST_F(ToolbarWindowTest, AClickElsewhereClosesThePopoverAndTheWindowHearsIt)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(window->command(Json{{"command", "open"}, {"url", kPage}})["ok"], true);
    const auto state = openPopover(*window, "Block first.test", true);
    ASSERT_EQ(state.value("open", false), true) << state.dump();

    clickInWindow(state["window"].get<unsigned long>(), -30, 100);
    EXPECT_TRUE(
        eventually([&] { return m_browser.toolbarItem(*window)["popoverShown"] == false; }));
    EXPECT_TRUE(
        eventually([&] { return m_browser.extensionState(*window).value("open", true) == false; }));

    // The button opens it again.
    EXPECT_EQ(openPopover(*window, "Block first.test", true).value("open", false), true);
}

TEST_F(ToolbarWindowTest, APickedElementIsHiddenAfterDone)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(window->command(Json{{"command", "open"}, {"url", kPage}})["ok"], true);
    ASSERT_EQ(displayed(*window, "h1")["displayed"], 1);
    ASSERT_EQ(openPopover(*window, "Block first.test", true).value("open", false), true);

    popoverClick(*window, "visualBlockButton");
    ASSERT_TRUE(eventually([&] {
        return m_browser.extensionState(*window)["controls"]["visualStackView"]["visible"] == true;
    }));
    ASSERT_TRUE(pagePicks(*window));
    // A synthetic click picks as a person's does; a second one lets go.
    for (const char* selector : {"h1", "#report", "#report"}) {
        ASSERT_EQ(
            window->command(Json{{"command", "clickElement"}, {"selector", selector}})["value"],
            true);
    }
    popoverClick(*window, "visualDoneButton");

    EXPECT_TRUE(eventually([&] { return hiddenOnPage(*window, "h1"); }, 60))
        << "hidden once the page reloaded";
    EXPECT_TRUE(eventually([&] { return shownOnPage(*window, "#report"); }))
        << "let go before Done: " << displayed(*window, "#report").dump();
    // The window may hide the element before the browser has recorded the list it applied.
    EXPECT_TRUE(eventually([&] {
        const auto applied = m_browser.host(
            {"applied-list", std::string(platform::Bundle::kContentBlockerIdentifier)});
        return applied.find("html > body:nth-of-type(1) > h1:nth-of-type(1)") != std::string::npos;
    }));

    // The hub in this process listens on a distributed centre of the test's
    // own, so the extension's signal is relayed to it; it takes the rule over
    // from the shared store.
    ASSERT_EQ(pendingRuleCount(), 1u);
    m_hub->processExtensionUpdateNotification("QuillmereExtension");
    EXPECT_TRUE(settle([&] {
        const auto rules = customRules("defaultProfile");
        return pendingRuleCount() == 0 && rules.size() == 1 &&
               rules[0]->selector() == "html > body:nth-of-type(1) > h1:nth-of-type(1)";
    }));
}

TEST_F(ToolbarWindowTest, TheFirstClickOnThePageAfterBlockAndHideVisuallyPicks)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(window->command(Json{{"command", "open"}, {"url", kCoverPage}})["ok"], true);
    ASSERT_EQ(displayed(*window, "#cover")["displayed"], 1);
    ASSERT_EQ(openPopover(*window, "Block first.test", true).value("open", false), true);
    clickThrough(*window, "visualBlockButton", "visualStackView");
    ASSERT_TRUE(pagePicks(*window));

    // In the window's lower left, away from the popover under the button.
    const auto area = platform::toolbar_protocol::rectangleFromJson(
        window->command(Json{{"command", "toolbarState"}})["window"]);
    ASSERT_TRUE(area);
    const auto x = static_cast<int>(area->x + area->width / 4);
    ASSERT_TRUE(movePointerOnScreen(x, static_cast<int>(area->y + area->height * 3 / 4)));
    ASSERT_TRUE(eventually([&] { return pointerOnPage(*window, "bottom"); }));
    ASSERT_TRUE(clickOnScreen());
    // The page takes the pointer's events in order: once it sees the pointer
    // in its upper half, it has had the click.
    ASSERT_TRUE(movePointerOnScreen(x, static_cast<int>(area->y + area->height / 3)));
    ASSERT_TRUE(eventually([&] { return pointerOnPage(*window, "top"); }));
    const auto state = m_browser.extensionState(*window);
    EXPECT_EQ(state.value("open", false), true)
        << "the popover stays open while the user picks: " << state.dump();
    ASSERT_EQ(popoverClick(*window, "visualDoneButton")["value"], true);

    EXPECT_TRUE(eventually([&] { return displayed(*window, "#cover")["displayed"] == 0; }, 60))
        << "the first click picked the element";
}

TEST_F(ToolbarWindowTest, APickedThirdPartyImageNeverReachesTheSiteAgain)
{
    const std::string image = "http://ad.doubleclick.net/banner.gif";
    const auto window = m_browser.openWindow();
    ASSERT_EQ(window->command(Json{{"command", "open"}, {"url", kPage}})["ok"], true);
    ASSERT_EQ(m_browser.requested({image}).size(), 1u) << "nothing blocks it yet";
    ASSERT_EQ(openPopover(*window, "Block first.test", true).value("open", false), true);
    clickThrough(*window, "visualBlockButton", "visualStackView");
    ASSERT_TRUE(pagePicks(*window));
    ASSERT_EQ(
        window->command(Json{{"command", "clickElement"}, {"selector", "#ad-image"}})["value"],
        true);
    m_browser.proxy().clearRequests();
    popoverClick(*window, "visualDoneButton");

    // The extension reloads the page once the list is applied.
    ASSERT_TRUE(eventually([&] { return !m_browser.requested({kPage}).empty(); }, 60));
    ASSERT_EQ(window->command(Json{{"command", "waitForLoad"}})["ok"], true);
    EXPECT_TRUE(m_browser.requested({image}).empty());
    EXPECT_TRUE(eventually([&] {
        const auto blocked = window->command(Json{{"command", "blockedLoads"}})["urls"];
        return std::find(blocked.begin(), blocked.end(), Json(image)) != blocked.end();
    }));

    ASSERT_EQ(pendingRuleCount(), 1u);
    m_hub->processExtensionUpdateNotification("QuillmereExtension");
    EXPECT_TRUE(settle([&] {
        const auto rules = customRules("defaultProfile");
        return pendingRuleCount() == 0 && rules.size() == 1 &&
               rules[0]->domains().value_or("") == "first.test";
    }));
}

TEST_F(ToolbarWindowTest, AConfirmedBlockOfTheWebsiteReachesTheBrowserAndTheHub)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(window->command(Json{{"command", "open"}, {"url", kPage}})["ok"], true);
    ASSERT_EQ(openPopover(*window, "Block first.test", true).value("open", false), true);

    popoverClick(*window, "blockButton");
    Json state;
    ASSERT_TRUE(eventually([&] {
        state = m_browser.extensionState(*window);
        return state["controls"]["websiteStackView"]["visible"] == true;
    }));
    EXPECT_EQ(state["controls"]["websiteMessageLabel"]["text"],
              "Are you sure you want to block first.test?");
    popoverClick(*window, "websiteDoneButton");

    EXPECT_TRUE(eventually(
        [&] {
            const auto applied = m_browser.host(
                {"applied-list", std::string(platform::Bundle::kContentBlockerIdentifier)});
            return applied.find(R"(first\\.test)") != std::string::npos;
        },
        60))
        << "the website rule is applied";
    EXPECT_TRUE(eventually([&] {
        return m_browser.extensionState(*window).value("open", true) == false;
    })) << "the popover closed";

    ASSERT_EQ(pendingRuleCount(), 1u);
    m_hub->processExtensionUpdateNotification("QuillmereExtension");
    EXPECT_TRUE(settle([&] {
        const auto rules = customRules("defaultProfile");
        return pendingRuleCount() == 0 && rules.size() == 1 &&
               rules[0]->domains().value_or("") == "first.test";
    }));
}

} // namespace
