// The popover's actions and how their reloads end, offscreen, with the
// browser played by a FakeSafariHost and time by a ManualDispatchClock.

#include "ToolbarPopoverFixture.h"
#include "extensions/toolbar/ActionEndings.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "extensions/toolbar/ProfileNames.h"
#include "extensions/toolbar/VisualPicks.h"
#include "platform/Bundle.h"
#include "platform/DelayedDispatch.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "storage/SWSharedDatabase.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"
#include "support/qt/QtTestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <optional>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

namespace PopoverPanel = qm::PopoverPanel;
using qm::ReloadedAction;
using qmtest::commandsOf;
using qmtest::FakeSafariHost;
using qmtest::Json;
using qmtest::storeStatus;
using qmtest::waitUntil;

// Runs endingURL through all four settings of its two flags for each reloaded action. When the
// second argument is false (the reload succeeded), no URL comes back. When it is true, the third
// argument picks the column: true gives the URL from before services version 2, false the URL from
// version 2 on. From version 2 only allowWebsite still names a URL.
TEST(ActionEndingsTest, AReloadEndsWithThePageOrTheApplicationsURL)
{
    // A nullptr in either URL column means endingURL must return no URL for that combination.
    const struct {
        ReloadedAction action;
        const char* failedBeforeVersion2;
        const char* failedFromVersion2;
    } cases[] = {
        {ReloadedAction::blockingSwitch, "quillmere://status", nullptr},
        {ReloadedAction::profileChange, "quillmere://activate", nullptr},
        {ReloadedAction::blockWebsite, "quillmere://blockwebsite", nullptr},
        {ReloadedAction::secureWebsite, "quillmere://securewebsite", nullptr},
        {ReloadedAction::allowWebsite, "quillmere://whitelistwebsite",
         "quillmere://whitelistwebsite"},
        {ReloadedAction::visualRules, "quillmere://visual", nullptr},
    };
    // Turns a nullable C string into an optional so that a nullptr row compares equal to
    // std::nullopt from endingURL.
    const auto url = [](const char* text) {
        return text ? std::optional<std::string>(text) : std::nullopt;
    };
    for (const auto& c : cases) {
        // The action is streamed as an int into each failure message so that a failing row can be
        // told apart.
        const auto action = static_cast<int>(c.action);
        EXPECT_EQ(qm::endingURL(c.action, true, true), url(c.failedBeforeVersion2)) << action;
        EXPECT_EQ(qm::endingURL(c.action, true, false), url(c.failedFromVersion2)) << action;
        EXPECT_EQ(qm::endingURL(c.action, false, true), std::nullopt) << action;
        EXPECT_EQ(qm::endingURL(c.action, false, false), std::nullopt) << action;
    }
}

// badgeText gives no text for a count of zero or below, so no badge is shown for those counts.
TEST(ActionEndingsTest, TheBadgeNeverShowsZero)
{
    EXPECT_EQ(qm::badgeText(-1), std::nullopt);
    EXPECT_EQ(qm::badgeText(0), std::nullopt);
    EXPECT_EQ(qm::badgeText(1), "1");
    // Large counts come back as plain decimal digits, with no grouping or shortening: 1234 gives
    // "1234".
    EXPECT_EQ(qm::badgeText(1234), "1234");
}

TEST(ActionEndingsTest, ProfileTitlesAreCutAtFortyUnitsNeverInsideAPair)
{
    // Exactly forty one-unit characters fit the limit and are kept whole, with no ellipsis.
    const std::string forty(40, 'p');
    const std::string pair = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units
    // Lengths are counted in UTF-16 units, not bytes: the four-byte pair counts as two. 38 letters
    // plus the pair is 40 units and fits. 39 letters plus the pair would be 41, so the cut falls
    // before the pair rather than splitting it, giving 39 letters and "...". A 41st plain letter
    // is cut after 40.
    const struct {
        std::string name;
        std::string title;
    } cases[] = {
        {forty, forty},
        {forty + "q", forty + "..."},
        {std::string(38, 'p') + pair, std::string(38, 'p') + pair},
        {std::string(39, 'p') + pair, std::string(39, 'p') + "..."},
        {std::string(39, 'p') + pair + "q", std::string(39, 'p') + "..."},
        {"", ""},
    };
    // The name is streamed into each failure message so that the failing case can be identified.
    for (const auto& c : cases) {
        EXPECT_EQ(qm::profileMenuTitle(c.name), c.title) << c.name;
    }
}

// isSameWebsite is checked in both argument orders. The Unicode spelling of a host matches its
// ASCII form. A subdomain counts as a different website. An empty host matches nothing, not even
// another empty host.
TEST(ActionEndingsTest, WebsitesAreComparedInTheirAsciiForm)
{
    const struct {
        const char* host;
        const char* other;
        bool same;
    } cases[] = {
        {"example.com", "example.com", true},
        {"bücher.example", "xn--bcher-kva.example", true},
        {"xn--bcher-kva.example", "bücher.example", true},
        {"example.com", "www.example.com", false},
        {"example.com", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::isSameWebsite(c.host, c.other), c.same) << c.host << " / " << c.other;
    }
}

// Builds a picked element on host a.example with the given tag and selector. The optional source
// is passed into two of the fields, and the remaining fields are fixed, so each test row only
// varies what it checks.
qm::SWDataElement pick(const std::string& tag, const std::string& selector,
                       const std::string& source = "")
{
    return qm::SWDataElement({"a.example", tag, selector, source, source, "div", "#box", "", ""});
}

// Five picks go in. The first has a plain selector and the second a selector the fake checker
// rejects. The third selector is 1026 characters ("#" plus 1025), the fourth is empty, and the
// fifth is an image pick with a source. Only the first and the image pick should survive, in their
// original order.
TEST(VisualPicksTest, OnlyPicksWhoseRulesWebKitTakesAreKept)
{
    const std::vector<qm::SWDataElement> elements{
        pick("div", "#ad"),
        pick("div", "div["),
        pick("div", "#" + std::string(1025, 'x')),
        pick("div", ""),
        pick("img", "#photo", "https://cdn.example/a.png"),
    };
    std::vector<std::string> judged;
    // The checker gets every candidate rule in one call and returns one entry per rule. nullopt
    // accepts the rule and a text rejects it; here any rule containing "div[" is rejected. It also
    // records what it was given.
    const qm::RuleChecker checker = [&](const std::vector<std::string>& rules) {
        judged = rules;
        std::vector<std::optional<std::string>> checks;
        for (const auto& rule : rules) {
            checks.push_back(rule.find("div[") != std::string::npos
                                 ? std::optional<std::string>("Empty extension.")
                                 : std::nullopt);
        }
        return std::optional(checks);
    };
    // Captures the log while checkedPicks runs, so the test can count one drop message per
    // discarded pick.
    const platform::LogCapture log;
    const auto kept = qm::checkedPicks(elements, checker);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].selector(), "#ad");
    EXPECT_EQ(kept[1].tag(), "img");
    // Three rules reach the checker: the plain selector, the broken one and the image rule. This
    // shows the over-long and empty selectors were filtered out before the checker was called.
    EXPECT_EQ(judged.size(), 3u) << "the long and the empty selector never reach WebKit";
    std::size_t dropped = 0;
    for (const auto& entry : log.entries()) {
        dropped += entry.message.starts_with("A picked element of a.example makes no rule") ? 1 : 0;
    }
    // Three drop messages: one for the rejected rule, one for the over-long selector and one for
    // the empty selector.
    EXPECT_EQ(dropped, 3u);

    // A checker that gives no verdict at all (an empty optional) leads checkedPicks to keep no
    // pick.
    const qm::RuleChecker unavailable = [](const std::vector<std::string>&) {
        return std::optional<std::vector<std::optional<std::string>>>();
    };
    EXPECT_TRUE(qm::checkedPicks(elements, unavailable).empty()) << "nothing unchecked is kept";
    // One verdict for three rules is a count mismatch, and checkedPicks again keeps nothing rather
    // than matching verdicts to rules by position.
    const qm::RuleChecker miscounting = [](const std::vector<std::string>&) {
        return std::optional(std::vector<std::optional<std::string>>{std::nullopt});
    };
    EXPECT_TRUE(qm::checkedPicks(elements, miscounting).empty());
}

TEST(VisualPicksTest, ASelectorOfTheLongestLengthIsKeptOneLongerIsNot)
{
    // Builds a selector of exactly the given length: "#" plus length minus one letters.
    const auto selector = [](std::size_t length) { return "#" + std::string(length - 1, 'x'); };
    const std::vector<qm::SWDataElement> elements{
        pick("div", selector(qm::kMaxPickSelectorLength)),
        pick("div", selector(qm::kMaxPickSelectorLength + 1)),
    };
    std::size_t judged = 0;
    // Accepts every rule by returning a vector of nullopts the same size as the input.
    const qm::RuleChecker takesAll = [&](const std::vector<std::string>& rules) {
        judged = rules.size();
        return std::optional(std::vector<std::optional<std::string>>(rules.size()));
    };
    const platform::LogCapture log;
    const auto kept = qm::checkedPicks(elements, takesAll);
    ASSERT_EQ(kept.size(), 1u);
    // The kept selector is 1024 characters, which pins the limit at 1024. A selector one character
    // longer is dropped before the checker sees it, as the judged count of 1 confirms.
    EXPECT_EQ(kept[0].selector().size(), 1024u);
    EXPECT_EQ(judged, 1u);
}

// The popover hosted by the fake browser, its URL commands recorded and its
// delays on a manual clock.
class ToolbarActionsTest : public qmtest::ToolbarPopoverTest {
protected:
    // A store held by another program fails a write at once.
    static void SetUpTestSuite() { qmtest::installStoreFaultSeam(); }

    // Starts the fixture's popover with the script, then installs a fresh recording opener. Each
    // case in a looping test therefore sees only the URLs its own run opened.
    void startWith(FakeSafariHost::Script script = {})
    {
        start(std::move(script));
        m_opener = std::make_shared<qmtest::RecordingURLOpener>();
        m_controller->setURLOpener(m_opener);
    }

    // Runs events, moving the clock by a second whenever work waits on it,
    // until the condition holds.
    bool runUntil(const std::function<bool()>& condition)
    {
        // waitUntil polls this lambda. When delayed work is pending and the condition still fails,
        // the clock moves one second and the condition is checked again. This drives delays of
        // several seconds forward one step per poll.
        return waitUntil([&] {
            if (m_clock->waitingCount() > 0 && !condition()) {
                m_clock->advance(1);
            }
            return condition();
        });
    }

    // Counts the commands of one kind that the fake host has received so far.
    std::size_t count(std::string_view kind) const { return commandsOf(*m_host, kind).size(); }

    // Collects the image argument of each setImage command in the order it was sent. A setImage
    // with a null image shows up as a null Json entry.
    std::vector<Json> images() const
    {
        std::vector<Json> shown;
        for (const auto& command : commandsOf(*m_host, "setImage")) {
            shown.push_back(command["image"]);
        }
        return shown;
    }

    // Replaced in startWith; the default instance only keeps the member valid before a test
    // starts.
    std::shared_ptr<qmtest::RecordingURLOpener> m_opener =
        std::make_shared<qmtest::RecordingURLOpener>();
    // Delayed dispatches wait on this clock and run only when a test advances it, which lets the
    // tests check reload timing exactly.
    std::unique_ptr<platform::ManualDispatchClock> m_clock =
        std::make_unique<platform::ManualDispatchClock>();
};

// Three cases. On system 14 the content blocker's repeat reload waits 2 seconds and the page
// reload 4 more; this runs with and without the badge. On system 11.4 the repeat waits 3 seconds
// and the page reloads with no delay.
TEST_F(ToolbarActionsTest, TurningBlockingOffReloadsAndThenThePageAfterTheSystemsDelay)
{
    const struct {
        platform::OperatingSystemVersion system;
        bool badge;
        double repeatDelay; // the content blocker's second reload
        double pageDelay;
    } cases[] = {{{14, 0, 0}, true, 2, 4}, {{14, 0, 0}, false, 2, 4}, {{11, 4, 0}, true, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system.majorVersion) + " badge " + std::to_string(c.badge));
        platform::SystemFacts facts;
        facts.operatingSystemVersion = c.system;
        // Makes the system version of this case the one the controller sees while the case runs.
        const platform::ScopedSystemOverride system(facts);
        // Stores blocking as on, so the switch turns it off and the stored status should become 0.
        storeStatus(1);
        startWith();
        // Marks the status as updated so the test can check that the switch clears the flag and
        // saves the cleared value.
        m_controller->extensionState().setStatusUpdated(true);
        m_controller->extensionState().setBlockingCounter(c.badge);
        open();
        // Records one blocked URL for page 3 so the test can check that turning blocking off
        // empties that page's count.
        m_controller->blockingStatController().addURLsForPage({"https://ads.example/a.js"},
                                                              platform::SFSafariPage(3));
        m_controller->changeStatusAction();

        // Waits until the single delayed repeat reload is pending, then advances the clock by
        // exactly its delay.
        ASSERT_TRUE(waitUntil([&] { return m_clock->waitingCount() == 1; }));
        m_clock->advance(c.repeatDelay);
        ASSERT_TRUE(
            waitUntil([&] { return count("dismissPopover") == 1 && images().size() == 2; }));
        EXPECT_EQ(qm::SWSharedDatabase::sharedInstance().getSharedData()->status(), 0);
        EXPECT_FALSE(m_controller->extensionState().loadData()->statusUpdated) << "saved";
        // The first setImage carries a null image and the second the off icon, in that order.
        EXPECT_EQ(images(), (std::vector<Json>{nullptr, "ToolbarItemIconOff"}));
        EXPECT_EQ(
            m_controller->blockingStatController().URLsCountForPage(platform::SFSafariPage(3)), 0u);
        // The toolbar is asked to update only when the badge counter is on.
        EXPECT_EQ(count("toolbarItemsNeedUpdate"), c.badge ? 1u : 0u);
        // Moves the clock to 0.1 second short of the page delay and settles. No page reload may
        // have happened yet. The last 0.1 second then lets it run: on system 14, nothing at 3.9
        // seconds and one reload at 4.0.
        if (c.pageDelay > 0) {
            ASSERT_TRUE(waitUntil([&] { return m_clock->waitingCount() == 1; }));
            m_clock->advance(c.pageDelay - 0.1);
            settle();
            EXPECT_EQ(count("reloadPage"), 0u);
            m_clock->advance(0.1);
        }
        ASSERT_TRUE(waitUntil([&] { return count("reloadPage") == 1; }));
        // A successful reload ends with a page reload and opens no application URL.
        EXPECT_TRUE(m_opener->urls().empty());
    }
}

// The content blocker's reload is scripted to fail. Below services version 2 the application is
// opened at its status URL. At version 2 nothing is opened and the page is reloaded instead.
TEST_F(ToolbarActionsTest, AFailedReloadOpensTheApplicationOnlyWhereItMust)
{
    const struct {
        std::int64_t version;
        std::vector<std::string> urls;
    } cases[] = {{1, {"quillmere://status"}}, {2, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto script = FakeSafariHost::Script::withServicesVersion(c.version);
        script.reloadErrors[std::string(platform::Bundle::kContentBlockerIdentifier)] =
            platform::Error{"QuillmereBrowserErrorDomain", 4, "Empty extension."};
        // Blocking starts off, so the switch tries to turn it on.
        storeStatus(0);
        startWith(std::move(script));
        open();
        m_controller->changeStatusAction();
        // The image follows once the browser named its item.
        ASSERT_TRUE(runUntil([&] { return count("dismissPopover") == 1 && images().size() == 2; }));
        EXPECT_EQ(images().back(), "ToolbarItemIcon") << "blocking is on again";
        // With no URL expected, the page reload is the ending, so the test waits for it before
        // checking the opener.
        if (c.urls.empty()) {
            ASSERT_TRUE(runUntil([&] { return count("reloadPage") == 1; }));
        }
        EXPECT_EQ(m_opener->urls(), c.urls);
    }
}

// Each action that reloads the content blocker, pressed in the popover, with
// the reload failing or not, below services version 2 and from it.
TEST_F(ToolbarActionsTest, EveryReloadEndsAsItsActionAsks)
{
    using Controller = qm::SafariExtensionViewController;
    // The status row's title while blocking is on, expected after the actions that leave blocking
    // as it was.
    constexpr const char* kOn = "Turn Off Content Blocking";
    // Wraps a website action so that the press is followed by websiteDoneAction, which confirms
    // it.
    const auto confirmed = [](void (Controller::*action)()) {
        return [action](Controller& controller) {
            (controller.*action)();
            controller.websiteDoneAction();
        };
    };
    const struct {
        const char* name;
        std::function<void(Controller&)> press;
        const char* failedBeforeVersion2;
        const char* failedFromVersion2;
        const char* image; // after the ending
        const char* statusRow;
    } actions[] = {
        {"blocking off", [](Controller& controller) { controller.changeStatusAction(); },
         "quillmere://status", nullptr, "ToolbarItemIconOff", "Turn On Content Blocking"},
        {"profile change",
         [this](Controller& controller) {
             // Opens the profile choice, selects the first entry rather than the active "work"
             // profile, and confirms, so a real profile change is made.
             controller.changeActiveProfile();
             outlets().profilePopupButton->setCurrentIndex(0);
             controller.profileDoneAction();
         },
         "quillmere://activate", nullptr, "ToolbarItemIcon", kOn},
        {"block website", confirmed(&Controller::blockWebsiteAction), "quillmere://blockwebsite",
         nullptr, "ToolbarItemIcon", kOn},
        {"secure website", confirmed(&Controller::secureWebsiteAction), "quillmere://securewebsite",
         nullptr, "ToolbarItemIcon", kOn},
        {"allow website", confirmed(&Controller::whitelistWebsiteAction),
         "quillmere://whitelistwebsite", "quillmere://whitelistwebsite", "ToolbarItemIcon", kOn},
    };
    for (const auto& a : actions) {
        // Five actions, two services versions and two reload outcomes make twenty runs, each
        // starting from a freshly stored status.
        for (const std::int64_t version : {1, 2}) {
            for (const bool fails : {true, false}) {
                SCOPED_TRACE(std::string(a.name) + " version " + std::to_string(version) +
                             (fails ? " failing" : " succeeding"));
                auto script = FakeSafariHost::Script::withServicesVersion(version);
                // Gives page 3 a URL so the website actions have a host to make a rule for.
                script.properties[3] = {"https://one.example/a", "A page", true};
                if (fails) {
                    script.reloadErrors[std::string(platform::Bundle::kContentBlockerIdentifier)] =
                        platform::Error{"QuillmereBrowserErrorDomain", 4, "Empty extension."};
                }
                // Two profiles are stored with "work" active and blocking on.
                storeStatus(1, "Default Profile,Work", "defaultProfile,work", "work");
                startWith(std::move(script));
                open();
                a.press(*m_controller);

                // Picks the expected URL: none when the reload succeeds, otherwise the column for
                // the services version. For example, block website failing at version 2 gives
                // nullptr, so the run waits for a page reload instead.
                const char* url = !fails        ? nullptr
                                  : version < 2 ? a.failedBeforeVersion2
                                                : a.failedFromVersion2;
                // The popover closes with the image set first in every case.
                ASSERT_TRUE(runUntil([&] {
                    // The ending differs by case: when a URL is expected the run waits for the
                    // opener, otherwise for one page reload.
                    return count("dismissPopover") == 1 && images().size() == 2 &&
                           (url ? !m_opener->urls().empty() : count("reloadPage") == 1);
                }));
                EXPECT_EQ(images().back(), a.image);
                EXPECT_EQ(m_opener->urls(),
                          url ? std::vector<std::string>{url} : std::vector<std::string>{});
                settle();
                // After settling, an ending that opened a URL has not also reloaded the page, and
                // a page-reload ending has reloaded it exactly once.
                EXPECT_EQ(count("reloadPage"), url ? 0u : 1u);
                // Opened again, it shows the main panel with the status the action left.
                open();
                EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main);
                EXPECT_EQ(title(outlets().statusButton), a.statusRow);
                // Removes the custom rules stored by the website actions so that the next run
                // starts without them.
                EXPECT_STORED(
                    qm::SWSharedDatabase::sharedInstance().removeSharedCustomRulesDetails());
            }
        }
    }
}

// A profile change or a website action leaves the image of the blocking
// status, on or off.
TEST_F(ToolbarActionsTest, AnActionEndsWithTheImageOfTheBlockingStatus)
{
    using Controller = qm::SafariExtensionViewController;
    const struct {
        const char* name;
        std::function<void(Controller&)> press;
    } actions[] = {
        {"profile change",
         [this](Controller& controller) {
             controller.changeActiveProfile();
             outlets().profilePopupButton->setCurrentIndex(0);
             controller.profileDoneAction();
         }},
        {"block website",
         [](Controller& controller) {
             controller.blockWebsiteAction();
             controller.websiteDoneAction();
         }},
    };
    for (const auto& a : actions) {
        // Each action runs with blocking stored off and then on, so the final image has to follow
        // the stored status rather than the action.
        for (const std::int64_t status : {0, 1}) {
            SCOPED_TRACE(std::string(a.name) + " status " + std::to_string(status));
            FakeSafariHost::Script script;
            script.properties[3] = {"https://one.example/a", "A page", true};
            storeStatus(status, "Default Profile,Work", "defaultProfile,work", "work");
            startWith(std::move(script));
            open();
            a.press(*m_controller);
            // Both actions end with one page reload after two setImage commands.
            ASSERT_TRUE(runUntil([&] { return count("reloadPage") == 1 && images().size() == 2; }));
            EXPECT_EQ(images().back(), status == 1 ? "ToolbarItemIcon" : "ToolbarItemIconOff");
            // Clears the custom rules the block website action stored before the next run.
            EXPECT_STORED(qm::SWSharedDatabase::sharedInstance().removeSharedCustomRulesDetails());
        }
    }
}

// An action that can change nothing ends at once, with the image of the
// blocking status, and the popover says so: without a shared status (also
// when the status row is gone by the time the action stores its change),
// when the shared store refuses the rule (the other program holds it past
// its busy time-out), and when the browser shows no window, tab or page to
// make a website rule for or to tell to pick or stop picking.
TEST_F(ToolbarActionsTest, AnActionThatCanChangeNothingEndsAndSaysItFailed)
{
    using Controller = qm::SafariExtensionViewController;
    // Deletes every row of the shared status table. It runs through the store's own queue with
    // sync, so it is ordered with the store's other work and finished before the next step.
    const auto removeStatusRow = [] {
        auto& store = qm::SWSharedDatabase::sharedInstance();
        store.queue().sync([&] {
            ASSERT_EQ(sqlite3_exec(store.connection(), "DELETE FROM SharedData", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
        });
    };
    // Asks to block the current website and confirms it, with the browser unchanged.
    const auto blockWebsite = [](Controller& controller) {
        controller.blockWebsiteAction();
        controller.websiteDoneAction();
    };
    // After the steps before it, the action pressed once the browser shows
    // what the script leaves.
    const auto without = [&](std::function<void(FakeSafariHost::Script&)> remove,
                             std::function<void(Controller&)> before,
                             void (Controller::*action)()) {
        // Runs the optional earlier steps against the scripted browser. It then gives the host a
        // default script with part of it removed, and only then presses the action. The browser
        // therefore loses its window, tab or page just before the step under test.
        return [this, remove, before, action](Controller& controller) {
            if (before) {
                before(controller);
            }
            FakeSafariHost::Script script;
            remove(script);
            m_host->setScript(script);
            (controller.*action)();
        };
    };
    // The website question is asked while the page is still there. Only the confirmation runs
    // after the browser has lost what the script removes.
    const auto blockWebsiteWithout = [&](std::function<void(FakeSafariHost::Script&)> remove) {
        return without(
            remove, [](Controller& controller) { controller.blockWebsiteAction(); },
            &Controller::websiteDoneAction);
    };
    const auto noPage = [](FakeSafariHost::Script& script) { script.activePages.clear(); };
    // Starts picking and waits for the visual panel, so that done and cancel are pressed in the
    // picking state.
    const auto picking = [](Controller& controller) {
        controller.visualBlockAction();
        ASSERT_TRUE(waitUntil([&] { return controller.visiblePanel() == PopoverPanel::visual; }));
    };
    constexpr const char* kOn = "ToolbarItemIcon";
    constexpr const char* kOff = "ToolbarItemIconOff";
    // rowAtOpening false removes the status row before the popover starts. sharedStoreHeld locks
    // the shared store for the length of the press.
    const struct {
        const char* name;
        bool rowAtOpening;
        bool sharedStoreHeld;
        std::function<void(Controller&)> press;
        // The toolbar image at the end; none without a window to show it.
        const char* image;
    } actions[] = {
        {"blocking switch", false, false,
         [](Controller& controller) { controller.changeStatusAction(); }, kOff},
        {"block website", false, false, blockWebsite, kOff},
        {"profile change, the row gone since the opening", true, false,
         [&](Controller& controller) {
             controller.changeActiveProfile();
             outlets().profilePopupButton->setCurrentIndex(0);
             removeStatusRow();
             controller.profileDoneAction();
         },
         kOn},
        {"block website, the shared store held", true, true, blockWebsite, kOn},
        {"block website without a window", true, false,
         blockWebsiteWithout([](FakeSafariHost::Script& script) { script.activeWindow.reset(); }),
         nullptr},
        {"block website without a tab", true, false,
         blockWebsiteWithout([](FakeSafariHost::Script& script) { script.activeTabs.clear(); }),
         kOn},
        {"block website without a page", true, false, blockWebsiteWithout(noPage), kOn},
        {"block and hide visually without a page", true, false,
         without(noPage, {}, &Controller::visualBlockAction), kOn},
        {"visual done without a page", true, false,
         without(noPage, picking, &Controller::visualDoneAction), kOn},
        {"visual cancel without a page", true, false,
         without(noPage, picking, &Controller::visualCancelAction), kOn},
    };
    // Each case starts from the same stored status, two profiles with "work" active, and a page 3
    // with a URL.
    for (const auto& a : actions) {
        SCOPED_TRACE(a.name);
        storeStatus(1, "Default Profile,Work", "defaultProfile,work", "work");
        if (!a.rowAtOpening) {
            removeStatusRow();
        }
        FakeSafariHost::Script script;
        script.properties[3] = {"https://one.example/a", "A page", true};
        startWith(std::move(script));
        open();
        {
            // The lock is taken only for the held-store case and released at the end of the block,
            // once the error panel has appeared. The assertion makes sure the lock was actually
            // obtained before pressing.
            std::optional<qmtest::ScopedStoreLock> held;
            if (a.sharedStoreHeld) {
                held.emplace(qm::SWSharedDatabase::sharedInstance().path());
                ASSERT_TRUE(held->held());
            }
            a.press(*m_controller);
            ASSERT_TRUE(
                runUntil([&] { return m_controller->visiblePanel() == PopoverPanel::error; }));
        }

        // The panel shows once the image is sent; the host has read it once
        // it answered the queries sent after it.
        settle();
        // In the no-window case no setImage should be sent at all; in the others the last image
        // shows that blocking is still on or off.
        if (a.image) {
            ASSERT_FALSE(images().empty());
            EXPECT_EQ(images().back(), a.image);
        } else {
            EXPECT_TRUE(images().empty());
        }
        // The model is left out of its reloading state, and any visual picking is reset to none.
        EXPECT_FALSE(m_controller->model().reloading());
        EXPECT_EQ(m_controller->model().visualAction(), qm::VisualAction::none);
        EXPECT_EQ(outlets().errorTitleLabel->text(), "Action Failed");
        EXPECT_EQ(outlets().errorMessageLabel->text(),
                  "The change could not be made. Please try again.");
        // Settles again so that late work could show up. No reload, dismissal, opened URL or
        // stored custom rule may follow the failure.
        settle();
        EXPECT_EQ(count("reloadPage"), 0u);
        EXPECT_EQ(count("dismissPopover"), 0u);
        EXPECT_TRUE(m_opener->urls().empty());
        EXPECT_TRUE(qm::SWSharedDatabase::sharedInstance().getSharedCustomRules().value().empty());
        // Confirming the error returns the popover to its main panel.
        m_controller->errorDoneAction();
        EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main);
    }
}

// At services version 4 the badge switch shows the version error panel and leaves the setting as
// it was.
TEST_F(ToolbarActionsTest, TheBadgeRowNeedsVersionFive)
{
    startWith(FakeSafariHost::Script::withServicesVersion(4));
    m_controller->extensionState().setBlockingCounter(false);
    open();
    m_controller->changeCounterAction();
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::error);
    EXPECT_EQ(outlets().errorTitleLabel->text(), "Requires Safari 13");
    EXPECT_EQ(outlets().errorMessageLabel->text(),
              "This feature is only available in Safari 13 or above.");
    EXPECT_FALSE(m_controller->extensionState().blockingCounter()) << "unchanged";
    m_controller->errorDoneAction();
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main);

    // At version 5 the same switch saves the change, dismisses the popover and asks the toolbar to
    // update once.
    startWith(FakeSafariHost::Script::withServicesVersion(5));
    open();
    m_controller->changeCounterAction();
    EXPECT_TRUE(m_controller->extensionState().loadData()->blockingCounter) << "saved";
    EXPECT_TRUE(qmtest::waitForCommandsOf(*m_host, "dismissPopover", 1));
    EXPECT_EQ(count("toolbarItemsNeedUpdate"), 1u);
}

TEST_F(ToolbarActionsTest, ActivatingTheActiveProfileChangesNothing)
{
    // The second profile name is 41 letters, one over the title limit, so its menu title is cut to
    // 40 letters plus "...".
    const std::string long41(41, 'w');
    storeStatus(1, "default profile," + long41, "defaultProfile,work", "work");
    startWith();
    open();
    m_controller->changeActiveProfile();
    auto* popup = outlets().profilePopupButton;
    ASSERT_EQ(popup->count(), 2);
    EXPECT_EQ(popup->itemText(0), "Default Profile");
    EXPECT_EQ(popup->itemText(1).toStdString(), std::string(40, 'w') + "...");
    // The active profile "work" is the second stored entry, so the popup starts at index 1.
    EXPECT_EQ(popup->currentIndex(), 1) << "the active profile";
    // A screen reader names the list it opens after the panel's question.
    EXPECT_EQ(popup->view()->accessibleName(), QStringLiteral("Change Active Profile"));

    // Confirming the profile that is already active stays on the profile panel and sends no image,
    // because nothing changed.
    m_controller->profileDoneAction();
    settle();
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::profile);
    EXPECT_TRUE(images().empty());

    // Choosing the first entry makes "defaultProfile" active, and the change ends with a page
    // reload.
    popup->setCurrentIndex(0);
    m_controller->profileDoneAction();
    ASSERT_TRUE(runUntil([&] { return count("reloadPage") == 1 && images().size() == 2; }));
    EXPECT_EQ(qm::SWSharedDatabase::sharedInstance().getSharedData()->activeProfileID(),
              "defaultProfile");
    EXPECT_EQ(images(), (std::vector<Json>{nullptr, "ToolbarItemIcon"}));
}

// The rule's host is the one shown when the question was asked. A differently spelled form of the
// same host still gets its rule. A different host gets none, even when the popover's rows had
// already moved to that host before Done.
TEST_F(ToolbarActionsTest, AWebsiteRuleIsMadeOnlyForTheConfirmedHost)
{
    const struct {
        const char* asked;
        const char* pressed;
        // The popover's rows took the page the tab moved to before Done.
        const char* rowsAtDone;
        bool made;
    } cases[] = {
        {"https://bücher.example/a", "https://xn--bcher-kva.example/b", nullptr, true},
        {"https://one.example/", "https://two.example/", nullptr, false},
        {"https://one.example/", "https://two.example/", "two.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pressed) + (c.rowsAtDone ? " shown" : ""));
        storeStatus(1);
        FakeSafariHost::Script script;
        script.properties[3] = {c.asked, "A page", true};
        startWith(script);
        open();
        m_controller->blockWebsiteAction();
        EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::website);
        // websiteAction moves from 2 while the question is open to 1 once Done is pressed.
        EXPECT_EQ(m_controller->model().websiteAction(), 2);
        // The browser's tab moves to another page between the question and Done.
        script.properties[3] = {c.pressed, "Another page", true};
        m_host->setScript(script);
        if (c.rowsAtDone) {
            // Refreshes the popover's rows and waits until the model shows the new host, so Done
            // is pressed while the rows name it.
            m_controller->updateMenu();
            ASSERT_TRUE(waitUntil([&] { return m_controller->model().website() == c.rowsAtDone; }));
        }
        m_controller->websiteDoneAction();
        EXPECT_EQ(m_controller->model().websiteAction(), 1);
        // A rule that is made ends with a page reload. A refused one still sends both images, then
        // returns to the main panel without dismissing the popover.
        if (c.made) {
            ASSERT_TRUE(runUntil([&] { return count("reloadPage") == 1 && images().size() == 2; }));
            EXPECT_EQ(images(), (std::vector<Json>{nullptr, "ToolbarItemIcon"}));
        } else {
            ASSERT_TRUE(runUntil([&] { return images().size() == 2; }));
            EXPECT_EQ(images(), (std::vector<Json>{nullptr, "ToolbarItemIcon"}));
            ASSERT_TRUE(
                waitUntil([&] { return m_controller->visiblePanel() == PopoverPanel::main; }));
            EXPECT_EQ(count("dismissPopover"), 0u);
        }
        EXPECT_EQ(qm::SWSharedDatabase::sharedInstance().getSharedCustomRules().value().size(),
                  c.made ? 1u : 0u);
        EXPECT_STORED(qm::SWSharedDatabase::sharedInstance().removeSharedCustomRulesDetails());
    }
}

// Starting, finishing and cancelling a visual pick send four messages to the page, checked here in
// the order they were sent.
TEST_F(ToolbarActionsTest, VisualSelectionTalksToThePage)
{
    startWith();
    open();
    m_controller->visualBlockAction();
    ASSERT_TRUE(waitUntil([&] { return m_controller->visiblePanel() == PopoverPanel::visual; }));
    EXPECT_EQ(m_controller->model().visualAction(), 2);
    EXPECT_EQ(m_controller->model().extensionStatus(), 2);
    m_controller->visualDoneAction();
    EXPECT_EQ(m_controller->model().visualAction(), 1);
    m_controller->visualCancelAction();
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main);
    // The messages are read only after all four have arrived at the fake host.
    ASSERT_TRUE(qmtest::waitForCommandsOf(*m_host, "dispatchMessage", 4));
    std::vector<std::string> sent;
    for (const auto& command : commandsOf(*m_host, "dispatchMessage")) {
        sent.push_back(command["name"].get<std::string>());
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"VisualStatus", "BlockVisually", "VisualDone",
                                              "VisualCancel"}));
}

// The popover stops being transient while the user picks, so it stays open above the page.
// Cancelling the pick makes it transient again.
TEST_F(ToolbarActionsTest, ThePageTakesTheClicksOnlyWhileTheUserPicks)
{
    startWith();
    open();
    EXPECT_TRUE(m_controller->popover().isTransient());
    m_controller->visualBlockAction();
    ASSERT_TRUE(waitUntil([&] { return m_controller->visiblePanel() == PopoverPanel::visual; }));
    EXPECT_FALSE(m_controller->popover().isTransient());
    EXPECT_TRUE(m_controller->popover().isVisible()) << "still open above the page";
    m_controller->visualCancelAction();
    EXPECT_TRUE(m_controller->popover().isTransient());
}

// Opening the application sends only its open URL and leaves the popover showing; no dismissal is
// sent.
TEST_F(ToolbarActionsTest, OpenQuillmereLeavesThePopoverOpen)
{
    startWith();
    open();
    m_controller->openAppAction();
    EXPECT_EQ(m_opener->urls(), std::vector<std::string>{"quillmere://open"});
    EXPECT_TRUE(m_controller->popoverVisible());
    EXPECT_EQ(count("dismissPopover"), 0u);
}

} // namespace
