// The extension's handler, offscreen, with the browser played by a
// FakeSafariHost: reload requests, the badge, the page script's messages and
// navigation. Picks are judged by the bundle's browser stand-in.

#include "ToolbarPopoverFixture.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "storage/SWSharedDatabase.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"
#include "support/qt/QtTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace PopoverPanel = qm::PopoverPanel;
using qmtest::commandsOf;
using qmtest::FakeSafariHost;
using qmtest::Json;
using qmtest::storeStatus;
using qmtest::waitUntil;

// Page number used for every message, block report and navigation sent through the fake host;
// URLsCountForPage reads the count back through an SFSafariPage built from the same number.
constexpr std::int64_t kPage = 3;

// Page reloads follow at once on this system.
platform::SystemFacts systemBefore11_5()
{
    platform::SystemFacts facts;
    // Only the version is set, to 11.4.0, just under the 11.5 named by the function; the fixture's
    // m_system member applies it to every test in the suite.
    facts.operatingSystemVersion = {11, 4, 0};
    return facts;
}

void requestReload(std::int64_t status)
{
    // Status and reload flag are written in one changeSharedData call, so a validation never sees
    // one without the other; later checks read reload() back as 0 once the handler has taken the
    // request.
    auto& store = qm::SWSharedDatabase::sharedInstance();
    EXPECT_STORED(store
                      .changeSharedData([status](qm::SWSharedData& sharedData) {
                          sharedData.setStatus(status);
                          sharedData.setReload(1);
                      })
                      .result);
}

Json entry(const std::string& tag, const std::string& selector, const std::string& source = "")
{
    // One pick of nine strings: host, tag, selector, the source twice, then fixed "div", "#box"
    // and two empty strings. The host matches the "example.com" the log lines name, and an empty
    // source stands for an image without an address.
    return Json::array({"example.com", tag, selector, source, source, "div", "#box", "", ""});
}

// Each table row calls startWith again, so every case gets a fresh host, controller and URL
// opener. The store fault seam is installed once for the whole suite, before any test runs.
class SafariExtensionHandlerTest : public qmtest::ToolbarPopoverTest {
protected:
    // A store held by another program fails a write at once.
    static void SetUpTestSuite() { qmtest::installStoreFaultSeam(); }

    void startWith(FakeSafariHost::Script script = {})
    {
        // start creates m_controller, so the recording opener can only be attached after it; tests
        // then read the URLs the controller asked to open from m_opener instead of anything being
        // opened.
        start(std::move(script));
        m_opener = std::make_shared<qmtest::RecordingURLOpener>();
        m_controller->setURLOpener(m_opener);
    }

    std::optional<FakeSafariHost::Validation> validate()
    {
        // The host's validate runs through offMainThread, so the answer travels the same
        // cross-thread path a real validation would; callers assert the optional holds a value
        // before reading enabled or badge.
        return qmtest::offMainThread<std::optional<FakeSafariHost::Validation>>(
            [&] { return m_host->validate(); });
    }

    // Counts the commands of one kind, such as "reloadPage" or "setImage", that the fake host has
    // recorded so far; call settle first when queued commands must be included.
    std::size_t count(std::string_view kind) const { return commandsOf(*m_host, kind).size(); }

    // Sends the picks and waits until the handler is done with them: the
    // page reloaded, or (nothing kept) the log tells of every drop.
    void sendPicks(const Json& data) { m_host->message(kPage, "VisualData", {{"data", data}}); }

    std::shared_ptr<qmtest::RecordingURLOpener> m_opener;
    // Built with each fixture object, so the 11.4 facts are in place before startWith creates the
    // controller.
    platform::ScopedSystemOverride m_system{systemBefore11_5()};
};

TEST_F(SafariExtensionHandlerTest, AReloadRequestReloadsThePageOnceWhileBlockingIsOff)
{
    // Blocking on (status 1) reloads once per request, so two requests give 2 whatever
    // statusUpdated says. With status 0 only a request that finds statusUpdated false reloads, and
    // the flag is set afterwards, so the second request finds it true: 1 reload, or 0 when it
    // starts true.
    const struct {
        std::int64_t status;
        bool statusUpdated;
        std::size_t reloads; // after two requests, each validated twice
    } cases[] = {{1, false, 2}, {1, true, 2}, {0, false, 1}, {0, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.statusUpdated));
        storeStatus(c.status);
        startWith();
        m_controller->extensionState().setStatusUpdated(c.statusUpdated);
        for (int request = 0; request < 2; ++request) {
            requestReload(c.status);
            for (int validation = 0; validation < 2; ++validation) {
                ASSERT_TRUE(validate());
                // Each validation leaves the shared flag at 0: the first takes the request and the
                // second finds nothing, so one request never reloads twice.
                EXPECT_EQ(qm::SWSharedDatabase::sharedInstance().getSharedData()->reload(), 0);
            }
        }
        // Lets queued host commands arrive before they are counted.
        settle();
        EXPECT_EQ(count("reloadPage"), c.reloads);
        if (c.status == 0) {
            EXPECT_TRUE(m_controller->extensionState().loadData()->statusUpdated);
        }
        const auto images = commandsOf(*m_host, "setImage");
        ASSERT_FALSE(images.empty());
        // The last toolbar image follows the stored status: "ToolbarItemIcon" for 1,
        // "ToolbarItemIconOff" for 0.
        EXPECT_EQ(images.back()["image"], c.status == 1 ? "ToolbarItemIcon" : "ToolbarItemIconOff");
    }
}

// While the main application holds the shared store past its busy time-out
// the request cannot be cleared: the page is not reloaded then, and the
// first validation after that takes the request and reloads it once.
TEST_F(SafariExtensionHandlerTest, ARequestThatCannotBeClearedWaitsForTheNextValidation)
{
    storeStatus(1);
    startWith();
    requestReload(1);
    {
        // The lock is held on the store's file; with the fault seam installed the handler's write
        // to clear the flag fails at once instead of waiting.
        const qmtest::ScopedStoreLock held(qm::SWSharedDatabase::sharedInstance().path());
        ASSERT_TRUE(held.held());
        ASSERT_TRUE(validate());
        settle();
        EXPECT_EQ(count("reloadPage"), 0u);
    }
    // Once the lock is released the flag still reads 1, so the request survived the failed
    // validation.
    EXPECT_EQ(qm::SWSharedDatabase::sharedInstance().getSharedData()->reload(), 1);
    const auto images = commandsOf(*m_host, "setImage");
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.back()["image"], "ToolbarItemIcon");

    // Two validations: the first clears the flag and reloads, the second has nothing left to take,
    // giving exactly one reload.
    for (int validation = 0; validation < 2; ++validation) {
        ASSERT_TRUE(validate());
    }
    settle();
    EXPECT_EQ(count("reloadPage"), 1u);
    EXPECT_EQ(qm::SWSharedDatabase::sharedInstance().getSharedData()->reload(), 0);
}

TEST_F(SafariExtensionHandlerTest, TheBadgeShowsTheCountFromVersionFiveOnly)
{
    const struct {
        std::int64_t version;
        bool blockingCounter;
        std::size_t blocked;
        std::optional<std::string> badge;
    } cases[] = {
        {4, true, 2, std::nullopt}, {4, false, 2, std::nullopt}, {5, false, 2, std::nullopt},
        {5, true, 0, std::nullopt}, {5, true, 2, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.blockingCounter) + " " +
                     std::to_string(c.blocked));
        startWith(FakeSafariHost::Script::withServicesVersion(c.version));
        m_controller->extensionState().setBlockingCounter(c.blockingCounter);
        if (c.blocked > 0) {
            m_host->blocked(kPage, std::vector<std::string>(c.blocked, "https://ads.example/a.js"));
        }
        // Block reports arrive asynchronously, so the test waits until the stat controller holds
        // the expected count before validating; the zero case passes at once.
        ASSERT_TRUE(waitUntil([&] {
            return m_controller->blockingStatController().URLsCountForPage(
                       platform::SFSafariPage(kPage)) == c.blocked;
        }));
        const auto validation = validate();
        ASSERT_TRUE(validation);
        EXPECT_TRUE(validation->enabled);
        EXPECT_EQ(validation->badge, c.badge);
        settle();
        const auto badges = commandsOf(*m_host, "setBadge");
        if (c.badge) {
            // The badge is set by exactly one setBadge command carrying the same text the
            // validation returned.
            ASSERT_EQ(badges.size(), 1u) << "the report sets the badge";
            EXPECT_EQ(badges[0]["badge"], *c.badge);
        } else {
            EXPECT_TRUE(badges.empty());
        }
    }
}

TEST_F(SafariExtensionHandlerTest, AValidationWithoutAWindowIsStillAnswered)
{
    FakeSafariHost::Script script;
    // With no active window the host still answers the validation: enabled, and no badge even
    // though the counter is on.
    script.activeWindow = std::nullopt;
    startWith(script);
    m_controller->extensionState().setBlockingCounter(true);
    const auto validation = validate();
    ASSERT_TRUE(validation);
    EXPECT_TRUE(validation->enabled);
    EXPECT_EQ(validation->badge, std::nullopt);
}

TEST_F(SafariExtensionHandlerTest, NavigationClearsThePagesListBeforeTheNewLoadsReports)
{
    startWith(FakeSafariHost::Script::withServicesVersion(5));
    m_host->blocked(kPage, {"https://ads.example/a.js"});
    const platform::SFSafariPage page(kPage);
    ASSERT_TRUE(waitUntil(
        [&] { return m_controller->blockingStatController().URLsCountForPage(page) == 1; }));
    // A navigation without a URL leaves the list as it was; only one with a URL clears it, as the
    // next step shows.
    m_host->willNavigate(kPage, std::nullopt);
    settle();
    EXPECT_EQ(m_controller->blockingStatController().URLsCountForPage(page), 1u) << "no new URL";
    m_host->willNavigate(kPage, "https://example.com/next");
    EXPECT_TRUE(waitUntil(
        [&] { return m_controller->blockingStatController().URLsCountForPage(page) == 0; }));

    // The new load's reports may come before any answer about the page:
    // each counts.
    m_controller->extensionState().setBlockingCounter(true);
    // Page-property answers are held, so the two reports for the third load arrive before any
    // answer; releasing the answers afterwards does not reset the count, and the badge then reads
    // "2".
    m_host->holdAnswers(platform::toolbar_protocol::kRequestPageProperties);
    m_host->willNavigate(kPage, "https://example.com/third");
    m_host->blocked(kPage, {"https://ads.example/b.js", "https://ads.example/c.js"});
    ASSERT_TRUE(waitUntil(
        [&] { return m_controller->blockingStatController().URLsCountForPage(page) == 2; }));
    m_host->releaseAnswers();
    settle();
    EXPECT_EQ(m_controller->blockingStatController().URLsCountForPage(page), 2u);
    const auto validation = validate();
    ASSERT_TRUE(validation);
    EXPECT_EQ(validation->badge, "2");
}

TEST_F(SafariExtensionHandlerTest, ARunningSelectionOpensTheVisualPanelAfterTheMainOne)
{
    startWith();
    open();
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main);
    // Opening dispatches one message to the page; the VisualStatus answers then move the panel to
    // visual for 1 and back to main for 0.
    EXPECT_EQ(count("dispatchMessage"), 1u) << "one VisualStatus per opening";
    m_host->message(kPage, "VisualStatus", {{"status", 1}});
    EXPECT_TRUE(waitUntil([&] { return m_controller->visiblePanel() == PopoverPanel::visual; }));
    m_host->message(kPage, "VisualStatus", {{"status", 0}});
    EXPECT_TRUE(waitUntil([&] { return m_controller->visiblePanel() == PopoverPanel::main; }));
}

TEST_F(SafariExtensionHandlerTest, PicksBecomeRulesOnlyWhenWebKitTakesThem)
{
    const struct {
        const char* name;
        Json data;
        std::size_t rules;
        std::size_t dropped;
    } cases[] = {
        {"a hidden element and a blocked image",
         Json::array({entry("div", "#ad"), entry("img", "#photo", "https://cdn.example/a.png")}), 2,
         0},
        {"one selector WebKit cannot parse among good ones",
         Json::array({entry("div", "div["), entry("div", "#ad")}), 1, 1},
        {"a media address outside ASCII, escaped so that WebKit takes it",
         Json::array({entry("img", "#photo", "https://bücher.example/a.png")}), 1, 0},
        {"a hidden element without a selector and an image without an address",
         Json::array({entry("div", ""), entry("img", "#photo", "")}), 0, 2},
        {"a selector too long", Json::array({entry("div", "#" + std::string(1025, 'x'))}), 0, 1},
        {"entries not of nine strings",
         Json::array(
             {Json::array({"example.com", "div"}), Json::array({1, 2, 3, 4, 5, 6, 7, 8, 9})}),
         0, 0},
        {"no entries", Json::array(), 0, 0},
    };
    // Counts only log lines that start with the per-pick drop message; any other log text adds
    // nothing.
    const auto drops = [](const platform::LogCapture& log) {
        std::size_t found = 0;
        for (const auto& line : log.entries()) {
            found += line.message.starts_with("A picked element of example.com makes no rule");
        }
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status is reset to 1 for every case, so a case that stores rules also reloads and
        // ends on "ToolbarItemIcon".
        storeStatus(1);
        startWith();
        const platform::LogCapture log;
        sendPicks(c.data);
        ASSERT_TRUE(waitUntil([&] {
            return log.count("The extension received a message (VisualData) from a script "
                             "injected into (example.com) with 1 entries") == 1 &&
                   drops(log) == c.dropped;
        }));
        if (c.rules > 0) {
            // A kept rule gives two image commands: a null image while reloading, then the normal
            // icon once the reload is done.
            ASSERT_TRUE(
                waitUntil([&] { return count("reloadPage") == 1 && count("setImage") == 2; }));
            const auto images = commandsOf(*m_host, "setImage");
            ASSERT_EQ(images.size(), 2u);
            EXPECT_EQ(images[0]["image"], nullptr) << "reloading";
            EXPECT_EQ(images[1]["image"], "ToolbarItemIcon");
        } else {
            settle();
            EXPECT_EQ(count("setImage"), 0u);
            EXPECT_EQ(count("reloadPage"), 0u);
        }
        EXPECT_EQ(qm::SWSharedDatabase::sharedInstance().getSharedCustomRules().value().size(),
                  c.rules);
        // The stored custom rules are removed so that the next case starts from none.
        EXPECT_STORED(qm::SWSharedDatabase::sharedInstance().removeSharedCustomRulesDetails());
    }
}

// Picks that are all dropped end the picking as Cancel does; no picks at
// all do nothing further: the visual panel stays.
TEST_F(SafariExtensionHandlerTest, DoneWithoutRulesEndsThePickingOnlyWhenPicksWereDropped)
{
    const struct {
        const char* name;
        Json data;
        std::int64_t panel;
    } cases[] = {
        {"nothing picked", Json::array(), PopoverPanel::visual},
        {"a pick that makes no rule", Json::array({entry("div", "")}), PopoverPanel::main},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeStatus(1);
        startWith();
        open();
        // visualBlockAction starts picking and shows the visual panel; visualDoneAction ends it
        // before the picks arrive, as a Done button would.
        m_controller->visualBlockAction();
        ASSERT_TRUE(
            waitUntil([&] { return m_controller->visiblePanel() == PopoverPanel::visual; }));
        m_controller->visualDoneAction();
        const platform::LogCapture log;
        sendPicks(c.data);
        ASSERT_TRUE(waitUntil([&] {
            return log.count("The extension received a message (VisualData) from a script "
                             "injected into (example.com) with 1 entries") == 1;
        }));
        // An empty pick list leaves the visual panel up; a list whose only pick was dropped
        // returns to main.
        EXPECT_TRUE(waitUntil([&] { return m_controller->visiblePanel() == c.panel; }));
        settle();
        EXPECT_EQ(m_controller->visiblePanel(), c.panel);
        EXPECT_EQ(count("setImage"), 0u) << "nothing to reload";
    }
}

TEST_F(SafariExtensionHandlerTest, PicksWithoutRulesLeaveOtherPanelsAlone)
{
    storeStatus(1);
    startWith();
    open();
    // The profile panel is open when the empty picks arrive, and it stays open.
    m_controller->changeActiveProfile();
    ASSERT_EQ(m_controller->visiblePanel(), PopoverPanel::profile);
    sendPicks(Json::array());
    settle();
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::profile);
}

TEST_F(SafariExtensionHandlerTest, AFailedReloadOfPicksOpensTheApplicationBeforeVersionTwo)
{
    storeStatus(1);
    auto script = FakeSafariHost::Script::withServicesVersion(1);
    script.reloadErrors[std::string(platform::Bundle::kContentBlockerIdentifier)] =
        platform::Error{"QuillmereBrowserErrorDomain", 4, "Empty extension."};
    startWith(std::move(script));
    sendPicks(Json::array({entry("div", "#ad")}));
    ASSERT_TRUE(waitUntil([&] { return !m_opener->urls().empty(); }));
    EXPECT_EQ(m_opener->urls(), std::vector<std::string>{"quillmere://visual"});
    EXPECT_EQ(count("reloadPage"), 0u);
    EXPECT_EQ(qm::SWSharedDatabase::sharedInstance().getSharedCustomRules().value().size(), 1u)
        << "kept for the application";
    // The kept rule is removed so that it does not leak into later tests.
    EXPECT_STORED(qm::SWSharedDatabase::sharedInstance().removeSharedCustomRulesDetails());
}

} // namespace
