// The browser window end to end, under the X server of xvfb-run.

#include "BrowserWindowFixture.h"
#include "RuleControllerFixture.h"
#include "compiler/RuleController.h"
#include "platform/Bundle.h"
#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Subprocess.h"
#include "platform/safari/BrowserHostProtocol.h"
#include "platform/safari/SFSafariApplication.h"
#include "support/ContrastRatio.h"
#include "support/ScopedEnvironment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <numeric>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace qmtest;

// Takes its argument by value and returns the sorted copy, for comparison with requested(), which
// also sorts.
std::vector<std::string> sorted(std::vector<std::string> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

// A value that is not a string is kept as its JSON text, so 3 becomes "3". Anything other than an
// array yields an empty vector, so a missing field compares equal to an empty list.
std::vector<std::string> strings(const Json& array)
{
    std::vector<std::string> values;
    if (array.is_array()) {
        for (const auto& value : array) {
            values.push_back(value.is_string() ? value.get<std::string>() : value.dump());
        }
    }
    return values;
}

bool contains(const std::vector<std::string>& values, const std::string& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

const std::string kToolbarExtension(platform::Bundle::kToolbarIdentifier);
const std::string kContentBlocker(platform::Bundle::kContentBlockerIdentifier);

// Loads the first-party test page; the answer's "ok" field reports whether it loaded.
Json open(BrowserWindowProcess& window)
{
    return window.command(Json{{"command", "open"}, {"url", kPage}});
}

// m_home is declared first, so the temporary home exists before the browser environment is built,
// and it is torn down after the environment.
class BrowserWindowTest : public testing::Test {
protected:
    ScopedHome m_home;
    BrowserWindowEnvironment m_browser{QM_TEST_LIBEXEC_DIR, QM_TEST_PAGE_SCRIPT};
};

TEST_F(BrowserWindowTest, withoutContentBlockerEveryAdLoadsAndNoBadgeShows)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(open(*window)["ok"], true);
    EXPECT_EQ(m_browser.requested(firstPartyAddresses()), sorted(firstPartyAddresses()));
    EXPECT_EQ(m_browser.requested(adAddresses()), sorted(adAddresses()));
    // Nothing was blocked, so the reported list is an empty array and not absent.
    EXPECT_EQ(window->command(Json{{"command", "blockedLoads"}})["urls"], Json::array());
    const auto item = m_browser.toolbarItem(*window);
    EXPECT_TRUE(item["badge"].is_null());
    EXPECT_EQ(item["enabled"], true);
}

// Ads switched on through the rule controller's real reload, which the
// browser answers only after the open window applied the list; then the
// content blocker switched off.
class BrowserWindowContentBlockerTest : public RuleControllerFixture {
protected:
    BrowserWindowContentBlockerTest() { makeController(qm::RuleController::companionReloader()); }

    // Stores a profile with ads switched on and reloads it with an add operation. It then pumps
    // the main queue until the completion has run, within the limit of 180. On each pump that
    // finds timers waiting, the manual clock moves on by 3, so delayed steps fire without any real
    // wait. Succeeds only if the completion ran and its first argument tests false.
    bool switchAdsOn()
    {
        const auto profile = storeProfile("defaultProfile", {qm::ReloadType::atAds});
        const JobCompletion completion;
        controller().reloadProfileRules(*profile, true, qm::ReloadType::atAds,
                                        qm::ReloadOperation::add, {}, completion.handler());
        const bool completed = m_main.pumpUntil(
            [&] {
                if (m_clock.waitingCount() > 0) {
                    m_clock.advance(3);
                }
                return completion.callCount() > 0;
            },
            180);
        return completed && !std::get<0>(completion.arguments());
    }

    platform::MainQueue& m_main = platform::mainQueue();
    platform::ManualDispatchClock m_clock;
    BrowserWindowEnvironment m_browser{QM_TEST_LIBEXEC_DIR, QM_TEST_PAGE_SCRIPT};
};

TEST_F(BrowserWindowContentBlockerTest, blocksTheAdsOnceAppliedAndReportsEachBlockedLoad)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(open(*window)["ok"], true);
    // A baseline: before the switch, every ad address was fetched.
    ASSERT_EQ(m_browser.requested(adAddresses()).size(), adAddresses().size());

    ASSERT_TRUE(switchAdsOn());
    // Applied before the reload was answered: the next load is blocked.
    m_browser.proxy().clearRequests();
    ASSERT_EQ(window->command(Json{{"command", "reload"}})["ok"], true);
    EXPECT_EQ(m_browser.requested(adAddresses()), std::vector<std::string>{});
    EXPECT_EQ(m_browser.requested(firstPartyAddresses()), sorted(firstPartyAddresses()));
    // WebKit reports each blocked load, a preloaded resource's twice.
    const auto unique = [](std::vector<std::string> values) {
        values = sorted(std::move(values));
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return values;
    };
    std::vector<std::string> blocked;
    // blocked is refreshed on each poll and keeps its repeats; only the comparison removes them.
    EXPECT_TRUE(eventually([&] {
        blocked = strings(window->command(Json{{"command", "blockedLoads"}})["urls"]);
        return unique(blocked) == sorted(adAddresses());
    })) << window->command(Json{{"command", "blockedLoads"}}).dump();

    // The test extension's badge counts the blocked URLs it was told of.
    const auto count = std::to_string(blocked.size());
    EXPECT_TRUE(eventually([&] { return m_browser.toolbarItem(*window)["badge"] == count; }))
        << m_browser.toolbarItem(*window).dump();
    const auto state = m_browser.extensionState(*window);
    EXPECT_EQ(sorted(strings(state["blocked"])), sorted(blocked));
    // The page's navigation came before its reports.
    const auto events = strings(state["events"]);
    // Searches from the end for the last navigation to the page, so the walk below covers only
    // what was reported after the reload.
    const auto navigation =
        std::find(events.rbegin(), events.rend(), std::string("willNavigate ") + kPage);
    ASSERT_NE(navigation, events.rend());
    std::size_t reportedAfter = 0;
    // Every event after that navigation must be "blocked N", and substr(8) skips the eight
    // characters of "blocked ". For example, "blocked 2" followed by "blocked 2" adds up to 4,
    // which must equal blocked.size().
    for (auto event = events.rbegin(); event != navigation; ++event) {
        ASSERT_TRUE(event->starts_with("blocked ")) << state.dump();
        reportedAfter += std::stoul(event->substr(8));
    }
    EXPECT_EQ(reportedAfter, blocked.size()) << state.dump();

    // Switched off: the list goes, and the ads load again.
    EXPECT_EQ(m_browser.host({"disable", std::string(platform::Bundle::kContentBlockerIdentifier)}),
              "OK");
    m_browser.proxy().clearRequests();
    ASSERT_EQ(window->command(Json{{"command", "reload"}})["ok"], true);
    EXPECT_EQ(m_browser.requested(adAddresses()), sorted(adAddresses()));
    EXPECT_EQ(window->command(Json{{"command", "blockedLoads"}})["urls"], Json::array());
}

TEST_F(BrowserWindowTest, aDispatchedMessageEchoesBackAndPageScriptsCannotPost)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(open(*window)["ok"], true);
    // The click makes the page post the button's data-report value, hello; the extension's reply
    // comes back as echoed:hello.
    EXPECT_EQ(window->command(Json{{"command", "clickElement"}, {"selector", "#report"}})["value"],
              true);
    EXPECT_TRUE(eventually([&] {
        return contains(strings(m_browser.extensionState(*window)["messages"]), "echoed:hello");
    })) << m_browser.extensionState(*window).dump();
    const auto messages = strings(m_browser.extensionState(*window)["messages"]);
    EXPECT_TRUE(contains(messages, "clicked:hello"));
    // The page's own attempt to post, made at load time, never reached the extension.
    EXPECT_FALSE(std::any_of(messages.begin(), messages.end(),
                             [](const auto& message) { return message.starts_with("forged"); }));
    const auto visible = window->command(
        Json{{"command", "isDisplayed"}, {"selector", "body[data-handler=\"visible\"]"}});
    // data-handler reads "hidden", so the page's script could not see the message handler.
    EXPECT_EQ(visible["value"]["matches"], 0) << visible.dump();
    const auto hidden = window->command(
        Json{{"command", "isDisplayed"}, {"selector", "body[data-handler=\"hidden\"]"}});
    EXPECT_EQ(hidden["value"]["matches"], 1) << hidden.dump();
}

TEST_F(BrowserWindowTest, aClickShowsThePopoverUnderTheButtonAndASecondClickClosesIt)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(open(*window)["ok"], true);
    const auto frame = window->command(Json{{"command", "toolbarState"}})["window"];
    ASSERT_TRUE(frame.is_object()) << frame.dump();

    const auto click = window->command(Json{{"command", "clickButton"}});
    // The click's answer carries the button's rectangle, in the same coordinates as the window
    // frame.
    const auto rect = platform::toolbar_protocol::rectangleFromJson(click["rect"]);
    ASSERT_TRUE(rect) << click.dump();
    // The button lies in the window's toolbar, at its right end.
    EXPECT_GE(rect->x, frame["x"].get<double>());
    EXPECT_LE(rect->x + rect->width, frame["x"].get<double>() + frame["width"].get<double>());
    EXPECT_GE(rect->y, frame["y"].get<double>());
    // Within 80 of the window's top, and in its right half.
    EXPECT_LT(rect->y + rect->height, frame["y"].get<double>() + 80);
    EXPECT_GT(rect->x, frame["x"].get<double>() + frame["width"].get<double>() / 2);
    EXPECT_GT(rect->width, 10);
    EXPECT_TRUE(
        eventually([&] { return m_browser.extensionState(*window)["popoverOpen"] == true; }));
    // The extension was told of exactly one rectangle: the button's.
    EXPECT_EQ(strings(m_browser.extensionState(*window)["rectangles"]),
              std::vector<std::string>{platform::toolbar_protocol::jsonFromRectangle(rect).dump()});
    // The window the popover is kept inside is the browser window's own.
    const auto windowRect = platform::toolbar_protocol::rectangleFromJson(click["windowRect"]);
    ASSERT_TRUE(windowRect) << click.dump();
    EXPECT_EQ(windowRect, platform::toolbar_protocol::rectangleFromJson(frame));
    EXPECT_EQ(strings(m_browser.extensionState(*window)["windowRectangles"]),
              std::vector<std::string>{click["windowRect"].dump()});
    EXPECT_EQ(m_browser.toolbarItem(*window)["popoverShown"], true);

    // The second click hides the item's popover at once, while the extension learns of it later,
    // hence eventually only for popoverOpen.
    window->command(Json{{"command", "clickButton"}});
    EXPECT_EQ(m_browser.toolbarItem(*window)["popoverShown"], false);
    EXPECT_TRUE(
        eventually([&] { return m_browser.extensionState(*window)["popoverOpen"] == false; }));
    EXPECT_TRUE(contains(strings(m_browser.extensionState(*window)["events"]), "popoverDidClose"));

    // The extension closes it itself.
    window->command(Json{{"command", "clickButton"}});
    EXPECT_TRUE(
        eventually([&] { return m_browser.extensionState(*window)["popoverOpen"] == true; }));
    // The extension's own dismiss control closes the popover without a second click on the button.
    EXPECT_EQ(window->command(Json{{"command", "popoverClick"}, {"control", "dismiss"}})["value"],
              true);
    EXPECT_TRUE(
        eventually([&] { return m_browser.toolbarItem(*window)["popoverShown"] == false; }));
    EXPECT_TRUE(
        eventually([&] { return m_browser.extensionState(*window)["popoverOpen"] == false; }));
}

TEST_F(BrowserWindowTest, aCrashedExtensionRestartsWhenNextNeeded)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(open(*window)["ok"], true);
    const auto before = m_browser.toolbarItem(*window);
    ASSERT_EQ(before["running"], true);
    // The crash control ends the extension before it answers, so the window reports no answer
    // instead of hanging.
    EXPECT_EQ(window->command(Json{{"command", "popoverClick"}, {"control", "crash"}})["error"],
              "the extension did not answer");
    EXPECT_TRUE(eventually([&] { return m_browser.toolbarItem(*window)["running"] == false; }));

    // The next click needs the extension, which starts it again under a new process id and counts
    // one restart.
    window->command(Json{{"command", "clickButton"}});
    const auto after = m_browser.toolbarItem(*window);
    EXPECT_EQ(after["running"], true);
    EXPECT_EQ(after["restarts"], 1);
    EXPECT_NE(after["pid"], before["pid"]);
    EXPECT_TRUE(
        eventually([&] { return m_browser.extensionState(*window)["popoverOpen"] == true; }));
}

TEST_F(BrowserWindowTest, anExtensionSendingGarbageOrNotAnsweringCannotStallTheWindow)
{
    // A short timeout, set before any window opens, so both windows read it at startup and the
    // silent validation below ends quickly.
    const ScopedEnvironment timeout("QUILLMERE_EXTENSION_TIMEOUT", "1");
    {
        // Each block closes its window at its end, before the next behaviour is set for the next
        // window.
        const ScopedEnvironment behaviour("QMTEST_TOOLBAR_BEHAVIOUR", "garbage");
        const auto window = m_browser.openWindow();
        // Bad frames were dropped, the good ones after them were taken.
        EXPECT_TRUE(eventually([&] {
            const auto item = m_browser.toolbarItem(*window);
            return item["image"] == "ToolbarItemDefault" && item["running"] == true;
        })) << m_browser.toolbarItem(*window).dump();
        // A validation it never answers counts as enabled, no badge, once it
        // times out: the badge it set goes.
        ASSERT_EQ(window->command(Json{{"command", "validate"}})["ok"], true);
        Json item;
        EXPECT_TRUE(eventually([&] {
            item = m_browser.toolbarItem(*window);
            return item["badge"].is_null();
        })) << item.dump();
        EXPECT_EQ(item["enabled"], true);
        // After all this, the window still loads pages.
        EXPECT_EQ(open(*window)["ok"], true);
    }
    {
        // The extension is stopped and not restarted (restarts stays 0), yet the window keeps
        // working.
        const ScopedEnvironment behaviour("QMTEST_TOOLBAR_BEHAVIOUR", "overlong");
        const auto window = m_browser.openWindow();
        EXPECT_TRUE(eventually([&] {
            const auto item = m_browser.toolbarItem(*window);
            return item["running"] == false && item["restarts"] == 0;
        })) << m_browser.toolbarItem(*window).dump();
        EXPECT_EQ(open(*window)["ok"], true);
    }
}

// Ended by SIGTERM (as scripts end it), a window closes as when the person
// closes it: its control socket goes with it.
TEST_F(BrowserWindowTest, aWindowEndedBySigtermRemovesItsControlSocket)
{
    const auto window = m_browser.openWindow();
    // The socket is named after the window's process id.
    const auto socket = platform::socketDirectory(platform::browserDirectory()) /
                        ("window-" + std::to_string(window->pid()) + ".sock");
    ASSERT_TRUE(std::filesystem::exists(socket));

    // The signal only starts the shutdown; the socket's removal is polled.
    ASSERT_EQ(::kill(window->pid(), SIGTERM), 0);

    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(socket); }));
}

TEST_F(BrowserWindowTest, malformedControlCommandsGetAnErrorLine)
{
    const auto window = m_browser.openWindow();
    // Each line breaks the protocol in its own way: not JSON, not an object, a command that is not
    // a string, an unknown command, open without a url, a url that is not a string, an index given
    // as a string, a selector given as an array, and an unknown extension.
    for (const std::string line :
         {"not json\n", "[1]\n", "{\"command\":7}\n", "{\"command\":\"bogus\"}\n",
          "{\"command\":\"open\"}\n", "{\"command\":\"open\",\"url\":5}\n",
          "{\"command\":\"popoverSelect\",\"control\":\"x\",\"index\":\"1\"}\n",
          "{\"command\":\"isDisplayed\",\"selector\":[\"a\"]}\n",
          "{\"command\":\"clickButton\",\"extension\":\"com.example.none\"}\n"}) {
        const auto answer = window->raw(line);
        // An answer line came back rather than a closed connection.
        ASSERT_TRUE(answer) << line;
        EXPECT_TRUE(Json::parse(*answer).contains("error")) << line << " -> " << *answer;
    }
    // After all the bad lines, the window still answers, with its single toolbar item.
    EXPECT_EQ(window->command(Json{{"command", "toolbarState"}})["items"].size(), 1u);
}

TEST_F(BrowserWindowTest, thePreferencesSwitchStoresTheStateAndTheOpenWindowsFollowIt)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(window->command(Json{{"command", "toolbarState"}})["items"].size(), 1u);
    const auto preferences = m_browser.openPreferences(kToolbarExtension);
    // In these answers, stored follows enabled: true with the extension on, false with it off.
    const Json enabled{{"identifier", kToolbarExtension}, {"enabled", true}, {"stored", true}};
    const Json disabled{{"identifier", kToolbarExtension}, {"enabled", false}, {"stored", false}};
    EXPECT_EQ(preferences->command(Json{{"command", "state"}}), enabled);

    EXPECT_EQ(preferences->command(Json{{"command", "toggle"}}), disabled);
    EXPECT_EQ(m_browser.host({"extension-state", kToolbarExtension}), "DISABLED");
    // The window has dropped the extension's button before the switch answers.
    EXPECT_EQ(window->command(Json{{"command", "toolbarState"}})["items"].size(), 0u);

    EXPECT_EQ(preferences->command(Json{{"command", "toggle"}}), enabled);
    EXPECT_EQ(m_browser.host({"extension-state", kToolbarExtension}), "ENABLED");
    EXPECT_EQ(window->command(Json{{"command", "toolbarState"}})["items"].size(), 1u);
}

TEST_F(BrowserWindowTest, thePlatformRequestOpensTheContentBlockersPreferences)
{
    // Switched off first, so the toggle below turns it on.
    EXPECT_EQ(m_browser.host({"disable", kContentBlocker}), "OK");
    std::optional<std::optional<std::string>> started;
    // The callback has run by the time the call returns: the outer optional records that it ran,
    // and the inner one carries any error.
    platform::SFSafariApplication::showPreferencesForExtensionWithIdentifier(
        kContentBlocker, [&started](std::optional<std::string> error) { started = error; });
    ASSERT_TRUE(started.has_value());
    EXPECT_FALSE(started->has_value()) << **started;

    std::optional<pid_t> pid;
    ASSERT_TRUE(eventually([&pid] {
        // The error_code overload makes a missing folder yield no entries instead of throwing, and
        // the next poll tries again.
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(platform::browserDirectory(), ignored)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with("preferences-") && name.ends_with(".sock")) {
                // substr(12) skips "preferences-", and stoi stops at ".sock", so
                // "preferences-4242.sock" gives 4242.
                pid = std::stoi(name.substr(12));
            }
        }
        return pid.has_value();
    }));
    BrowserWindowProcess preferences(*pid, "preferences-");
    EXPECT_EQ(preferences.command(Json{{"command", "toggle"}}),
              (Json{{"identifier", kContentBlocker}, {"enabled", true}, {"stored", true}}));
    EXPECT_EQ(m_browser.host({"content-blocker-state", kContentBlocker}), "ENABLED");
}

// Presses the keys in the window as a person does: focus, then the keys
// through the X server's test extension (xdotool).
bool pressKeys(const Json& window, const char* keys)
{
    // A window not yet shown has no X id, and then no keys are pressed.
    if (!window.is_object() || !window.contains("xid")) {
        return false;
    }
    // xdotool takes the window id in decimal. Success means that xdotool exited successfully.
    const auto xid = std::to_string(window["xid"].get<std::uint64_t>());
    return platform::runSubprocess({"/usr/bin/xdotool", "windowfocus", xid, "key", keys})
        .succeeded();
}

TEST_F(BrowserWindowTest, F5AndControlRReloadThePage)
{
    const auto window = m_browser.openWindow();
    ASSERT_EQ(open(*window)["ok"], true);
    Json shown;
    // Waits until the window is mapped and has an X id to send keys to.
    ASSERT_TRUE(eventually([&] {
        shown = window->command(Json{{"command", "toolbarState"}})["window"];
        return shown.is_object() && shown.contains("xid");
    }));
    const auto loadsOfThePage = [this] {
        const auto requests = m_browser.proxy().requests();
        // Counts every fetch of the page in the log, so each key must add one more.
        return std::count(requests.begin(), requests.end(), std::string(kPage));
    };
    for (const char* keys : {"F5", "ctrl+r"}) {
        const auto before = loadsOfThePage();
        ASSERT_TRUE(pressKeys(shown, keys)) << keys;
        EXPECT_TRUE(eventually([&] { return loadsOfThePage() > before; })) << keys;
    }
}

TEST_F(BrowserWindowTest, theAddressHasTheFocusAtFirstAndControlLBringsItBack)
{
    const auto window = m_browser.openWindow();
    // windowState's focus field names the widget that has the keyboard focus.
    const auto focus = [&] { return window->command(Json{{"command", "windowState"}})["focus"]; };
    ASSERT_TRUE(eventually([&] { return focus() == "address"; })) << focus().dump();
    Json shown;
    ASSERT_TRUE(eventually([&] {
        shown = window->command(Json{{"command", "toolbarState"}})["window"];
        return shown.is_object() && shown.contains("xid");
    }));
    // Tab moves the focus off the address before ctrl+l brings it back, so the last check cannot
    // pass by itself.
    ASSERT_TRUE(pressKeys(shown, "Tab"));
    ASSERT_TRUE(eventually([&] { return focus() != "address"; })) << focus().dump();
    ASSERT_TRUE(pressKeys(shown, "ctrl+l"));
    EXPECT_TRUE(eventually([&] { return focus() == "address"; })) << focus().dump();
}

// The window has the program's name as its class, by which the desktop and
// screen readers find it.
TEST_F(BrowserWindowTest, theWindowHasTheProgramsNameAsItsClass)
{
    const auto window = m_browser.openWindow();
    Json shown;
    ASSERT_TRUE(eventually([&] {
        shown = window->command(Json{{"command", "toolbarState"}})["window"];
        return shown.is_object() && shown.contains("xid");
    }));
    // The anchored pattern matches the class name exactly. The output lists window ids one per
    // line, read below as decimal numbers.
    const auto found = platform::runSubprocess(
        {"/usr/bin/xdotool", "search", "--classname", "^quillmere-browser-host$"});
    std::istringstream windows(found.output);
    std::vector<std::uint64_t> ids{std::istream_iterator<std::uint64_t>(windows), {}};
    EXPECT_NE(std::find(ids.begin(), ids.end(), shown["xid"].get<std::uint64_t>()), ids.end())
        << found.output;
}

TEST_F(BrowserWindowTest, theWindowsSpeakTheInterfaceLanguageInItsDirection)
{
    const struct {
        const char* language;
        const char* title;
        const char* placeholder;
        const char* blocker;
        bool rightToLeft;
    } cases[] = {
        {"en", "Quillmere Browser", "Enter an address", "Quillmere Blocker", false},
        {"ar", "متصفح Quillmere", "أدخل عنوانًا", "مانع Quillmere", true},
    };
    for (const auto& c : cases) {
        // Set before either window opens, so both start in that language.
        const ScopedEnvironment language("QUILLMERE_LANGUAGE", c.language);
        {
            const auto window = m_browser.openWindow();
            Json state;
            ASSERT_TRUE(eventually([&] {
                state = window->command(Json{{"command", "windowState"}});
                return state.contains("title");
            }));
            EXPECT_EQ(state["title"], c.title) << c.language;
            EXPECT_EQ(state["application"], c.title) << c.language;
            EXPECT_EQ(state["placeholder"], c.placeholder) << c.language;
            EXPECT_EQ(state["rightToLeft"], c.rightToLeft) << c.language;
        }
        const auto preferences = m_browser.openPreferences(kContentBlocker);
        Json shown;
        ASSERT_TRUE(eventually([&] {
            shown = preferences->command(Json{{"command", "window"}});
            return shown.contains("title");
        }));
        EXPECT_EQ(shown["title"], c.blocker) << c.language;
        EXPECT_EQ(shown["rightToLeft"], c.rightToLeft) << c.language;
    }
}

TEST_F(BrowserWindowTest, thePreferencesShowTheExtensionsNameCentredOnTheAskingWindow)
{
    // The asking rectangle's centre is (300 + 620/2, 200 + 400/2) = (610, 400).
    const platform::toolbar_protocol::Rectangle asking{300, 200, 620, 400};
    const auto preferences = m_browser.openPreferences(
        kContentBlocker, platform::browser_host::rectangleArgument(asking));
    Json shown;
    // The window moves once it is mapped.
    ASSERT_TRUE(eventually([&] {
        shown = preferences->command(Json{{"command", "window"}});
        const auto& rect = shown["rect"];
        // The preferences window's centre must be within one pixel of that point.
        return rect.is_object() &&
               std::abs(rect["x"].get<double>() + rect["width"].get<double>() / 2 - 610) <= 1 &&
               std::abs(rect["y"].get<double>() + rect["height"].get<double>() / 2 - 400) <= 1;
    })) << shown.dump();
    EXPECT_EQ(shown["title"], "Quillmere Blocker");
}

TEST(BrowserHostProtocolTest, TheRectangleArgumentIsFourWholeNumbers)
{
    using platform::browser_host::parseRectangleArgument;
    using platform::toolbar_protocol::Rectangle;
    // Each value is rounded to a whole number: 10.4 becomes 10 and 300.6 becomes 301.
    EXPECT_EQ(platform::browser_host::rectangleArgument({10.4, -20, 300.6, 200}), "10,-20,301,200");
    EXPECT_EQ(parseRectangleArgument("10,-20,301,200"), (Rectangle{10, -20, 301, 200}));
    // Refused are: an empty string, three or five numbers, a zero width, a negative height, a
    // letter, a space after a comma, and trailing space.
    for (const char* refused :
         {"", "1,2,3", "1,2,3,4,5", "1,2,0,4", "1,2,3,-4", "a,2,3,4", "1, 2,3,4", "1,2,3,4 "}) {
        EXPECT_EQ(parseRectangleArgument(refused), std::nullopt) << refused;
    }
}

TEST_F(BrowserWindowTest, preferencesOfAnUnknownExtensionAreRefused)
{
    // The same error number the host gives for an unknown extension when switching it.
    EXPECT_EQ(m_browser.host({"show-preferences", "com.example.none"}).substr(0, 8), "ERROR 1 ");
}

TEST_F(BrowserWindowTest, withoutADisplayTheWindowExitsWithAClearMessage)
{
    // Unset for the test's length, so neither X nor Wayland can be reached.
    const ScopedEnvironment display("DISPLAY", std::nullopt);
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"browse"}, {"show-preferences", kContentBlocker}}) {
        std::vector<std::string> arguments{std::string(QM_TEST_LIBEXEC_DIR) +
                                           "/quillmere-browser-host"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const auto run = platform::runSubprocess(arguments);
        // The process exits by itself, not by a signal, with code 1.
        EXPECT_EQ(run.end, platform::SubprocessEnd::exited) << command.front();
        EXPECT_EQ(run.code, 1) << command.front();
    }
}

// The pixels of a rectangle of the screen, as the X server shows them.
std::vector<Srgb> screenPixels(int x, int y, int width, int height)
{
    std::vector<Srgb> pixels;
    // Opens the display named by DISPLAY. On failure the result is empty, and the caller's check
    // of the result fails.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return pixels;
    }
    if (XImage* image =
            XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
        // Moves the masked field to bit 0 and divides by the field's largest value. With the mask
        // 0xff00 and a field of 0x80, that gives 128/255, about 0.502.
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            const int shift = std::countr_zero(mask);
            return static_cast<double>((pixel & mask) >> shift) /
                   static_cast<double>(mask >> shift);
        };
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                pixels.push_back({channel(pixel, image->red_mask),
                                  channel(pixel, image->green_mask),
                                  channel(pixel, image->blue_mask)});
            }
        }
        // The image and the display connection are released before the pixels are returned.
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

// The ratio of the most contrasting pixel of the area to its first (a corner
// of a label: its background). Drawn at twice the size, a letter's stems are
// whole pixels of the text's colour.
double textContrast(const std::vector<Srgb>& area)
{
    // Starts at 1, the ratio of a colour with itself.
    double best = 1;
    for (const auto& pixel : area) {
        best = std::max(best, contrastRatio(pixel, area.front()));
    }
    return best;
}

// Last in the file, so that it runs in the suite's lightest batch: each of
// the two windows it opens starts slowly on a loaded machine.
TEST_F(BrowserWindowTest, theSettingsDescriptionReadsAtTextContrastInLightAndDark)
{
    // Drawn at twice the size. summaryRect comes in window units, so each value is scaled by
    // kScale to screen pixels.
    constexpr int kScale = 2;
    const ScopedEnvironment scale("GDK_SCALE", std::to_string(kScale));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Dark uses the dark variant of the theme; light unsets GTK_THEME.
        const ScopedEnvironment theme("GTK_THEME", dark ? std::optional<std::string>("Adwaita:dark")
                                                        : std::nullopt);
        const auto preferences = m_browser.openPreferences(kContentBlocker);
        Json rect;
        std::vector<Srgb> summary;
        // Once the window is on the screen and its text drawn.
        ASSERT_TRUE(eventually([&] {
            rect = preferences->command(Json{{"command", "window"}})["summaryRect"];
            if (!rect.is_object()) {
                return false;
            }
            const auto at = [&rect](const char* key) {
                // Rounds the scaled value, so 12.3 becomes 25.
                return static_cast<int>(std::lround(rect[key].get<double>() * kScale));
            };
            summary = screenPixels(at("x"), at("y"), at("width"), at("height"));
            // A contrast above 1.5 shows that the text has been drawn, so the real measure below
            // does not read a blank area.
            return !summary.empty() && textContrast(summary) > 1.5;
        })) << rect.dump();
        // The description must reach a contrast ratio of at least 4.5 against its background.
        EXPECT_GE(textContrast(summary), 4.5);
    }
}

} // namespace
