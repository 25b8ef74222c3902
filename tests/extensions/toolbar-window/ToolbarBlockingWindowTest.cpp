// The toolbar extension end to end with ads blocked by the active profile:
// what reaches the site, the badge, the hub's reload request and the picks.

#include "ToolbarWindowFixture.h"
#include "model/BlockerProfile.h"
#include "model/ReloadOperation.h"
#include "model/ReloadType.h"
#include "platform/Paths.h"
#include "storage/GroupDefaults.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace qmtest;

constexpr const char* kAdImage = "http://ad.doubleclick.net/banner.gif";
constexpr const char* kReadingProfileID = "reading";

// Keeps a window's control socket out of the browser's sight: the notices
// to apply a new list miss it, as one that comes late does. The test's own
// connection stays.
class UnnoticedWindow {
public:
    explicit UnnoticedWindow(pid_t window)
        : m_socket(platform::browserDirectory() / ("window-" + std::to_string(window) + ".sock"))
        , m_hidden(m_socket.string() + ".unnoticed")
    {
        std::filesystem::rename(m_socket, m_hidden);
    }
    ~UnnoticedWindow()
    {
        std::error_code ignored;
        std::filesystem::rename(m_hidden, m_socket, ignored);
    }
    UnnoticedWindow(const UnnoticedWindow&) = delete;
    UnnoticedWindow& operator=(const UnnoticedWindow&) = delete;

private:
    std::filesystem::path m_socket;
    std::filesystem::path m_hidden;
};

// A start with the default profile blocking ads (and a second profile that
// does not), their list applied before the window opens.
class ToolbarBlockingTest : public ToolbarWindowTest {
protected:
    void SetUp() override
    {
        const auto profile = addProfile(std::string(qm::BlockerProfile::kDefaultProfileID),
                                        std::string(qm::BlockerProfile::kDefaultProfileName),
                                        [](qm::BlockerProfile& stored) {
                                            stored.setActive(1);
                                            stored.setAtAds(1);
                                        });
        addProfile(kReadingProfileID, "Reading");
        startHubAndSettle();
        // As the ads switch does: the rules compiled and the list applied.
        const auto outcome = std::make_shared<std::atomic<int>>(0);
        m_hub->ruleController().reloadProfileRules(
            *profile, true, qm::ReloadType::atAds, qm::ReloadOperation::add, {},
            [outcome](bool failed) { *outcome = failed ? 2 : 1; });
        ASSERT_TRUE(settle([&] { return *outcome != 0; }));
        ASSERT_EQ(*outcome, 1) << "the ad rules are applied";
        ASSERT_NE(appliedContentBlockerList(m_browser).find("doubleclick"), std::string::npos);
        // Both profiles listed for the popover, as the sidebar does after an addition.
        m_hub->recompileService().updateSharedData(qm::SharedDataMode::profileLists);
        serveStartReloadRequest();
        m_window = m_browser.openWindow();
        ASSERT_EQ(m_window->command(Json{{"command", "open"}, {"url", kPage}})["ok"], true);
    }

    std::size_t requestsFor(const std::string& address)
    {
        const auto requests = m_browser.proxy().requests();
        return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), address));
    }

    bool adImageRequested() { return requestsFor(kAdImage) > 0; }

    // The page's own load once more, and its resources asked for.
    bool pageReloaded(const std::string& page = kPage)
    {
        return eventually([&] { return requestsFor(page) > 0; }, 60) &&
               m_window->command(Json{{"command", "waitForLoad"}})["ok"] == true;
    }

    std::unique_ptr<BrowserWindowProcess> m_window;
};

TEST_F(ToolbarBlockingTest, TheAdImageNeverReachesTheSite)
{
    EXPECT_FALSE(adImageRequested());
    auto firstParty = firstPartyAddresses();
    std::sort(firstParty.begin(), firstParty.end());
    EXPECT_EQ(m_browser.requested(firstParty), firstParty);
    ASSERT_EQ(m_window->command(Json{{"command", "reload"}})["ok"], true);
    EXPECT_FALSE(adImageRequested());
    EXPECT_EQ(requestsFor(kPage), 2u);
}

// One step in the popover: a click that shows a panel, or an entry chosen
// in a popup.
struct PopoverStep {
    const char* control;
    const char* shows = nullptr;
    const char* entry = nullptr;
};

struct UnblockingCase {
    const char* name;
    std::vector<PopoverStep> steps;
    std::int64_t blockingStatus;
    const char* image;
};

void PrintTo(const UnblockingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ToolbarUnblockingTest : public ToolbarBlockingTest,
                              public testing::WithParamInterface<UnblockingCase> {
protected:
    void take(const PopoverStep& step)
    {
        if (step.entry) {
            const auto entries =
                m_browser.extensionState(*m_window)["controls"][step.control]["entries"];
            const auto found = std::find(entries.begin(), entries.end(), Json(step.entry));
            ASSERT_TRUE(found != entries.end()) << entries.dump();
            m_window->command(Json{{"command", "popoverSelect"},
                                   {"control", step.control},
                                   {"index", std::distance(entries.begin(), found)}});
        } else if (step.shows) {
            clickThrough(*m_window, step.control, step.shows);
        } else {
            popoverClick(*m_window, step.control);
        }
    }
};

TEST_P(ToolbarUnblockingTest, TheAdImageLoadsOnceThePageReloads)
{
    const auto& c = GetParam();
    ASSERT_FALSE(adImageRequested());
    ASSERT_EQ(openPopover(*m_window, "Block first.test", true).value("open", false), true);
    m_browser.proxy().clearRequests();
    for (const auto& step : c.steps) {
        take(step);
    }
    EXPECT_TRUE(popoverClosed(*m_window));
    ASSERT_TRUE(pageReloaded()) << "the extension reloads the page";
    EXPECT_TRUE(eventually([&] { return adImageRequested(); }));
    EXPECT_EQ(requestsFor(kPage), 1u);

    // The item follows the reloaded page's reports, which may come after its load.
    Json item;
    EXPECT_TRUE(eventually([&] {
        item = m_browser.toolbarItem(*m_window);
        return item["image"] == c.image && item["badge"].is_null();
    })) << item.dump();
    EXPECT_EQ(qm::GroupDefaults::open()->blockingStatus(), c.blockingStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Popover, ToolbarUnblockingTest,
    testing::Values(UnblockingCase{"BlockingOff", {{"statusButton"}}, 2, "ToolbarItemIconOff"},
                    UnblockingCase{"WebsiteAllowed",
                                   {{"whitelistButton", "websiteStackView"}, {"websiteDoneButton"}},
                                   0,
                                   "ToolbarItemIcon"},
                    UnblockingCase{"ProfileWithoutAds",
                                   {{"profileButton", "profileStackView"},
                                    {"profilePopupButton", nullptr, "Reading"},
                                    {"profileDoneButton"}},
                                   0,
                                   "ToolbarItemIcon"}),
    [](const testing::TestParamInfo<UnblockingCase>& paramInfo) { return paramInfo.param.name; });

TEST_F(ToolbarBlockingTest, TheBadgeCountsWhatTheWindowRecordsAsBlocked)
{
    // The window's record and the badge settle together; a preloaded
    // resource is reported twice by WebKit and counted twice by both.
    Json blocked;
    Json badge;
    EXPECT_TRUE(eventually([&] {
        blocked = m_window->command(Json{{"command", "blockedLoads"}})["urls"];
        badge = m_browser.toolbarItem(*m_window)["badge"];
        return blocked.size() >= adAddresses().size() && badge == std::to_string(blocked.size());
    })) << blocked.dump()
        << " badge " << badge.dump();
    EXPECT_NE(std::find(blocked.begin(), blocked.end(), Json(kAdImage)), blocked.end());

    // A page without blocked loads shows none.
    ASSERT_EQ(m_window->command(Json{{"command", "open"}, {"url", kPicksPage}})["ok"], true);
    EXPECT_TRUE(eventually([&] { return m_browser.toolbarItem(*m_window)["badge"].is_null(); }));

    // The badge row turns it off: the blocked loads are still recorded.
    ASSERT_EQ(m_window->command(Json{{"command", "open"}, {"url", kPage}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return !m_browser.toolbarItem(*m_window)["badge"].is_null(); }));
    ASSERT_EQ(openPopover(*m_window, "Block first.test", true).value("open", false), true);
    popoverClick(*m_window, "counterButton");
    ASSERT_TRUE(popoverClosed(*m_window));
    ASSERT_EQ(m_window->command(Json{{"command", "reload"}})["ok"], true);
    EXPECT_TRUE(eventually([&] {
        return m_window->command(Json{{"command", "blockedLoads"}})["urls"].size() >=
               adAddresses().size();
    }));
    EXPECT_TRUE(m_browser.toolbarItem(*m_window)["badge"].is_null());
}

TEST_F(ToolbarBlockingTest, TheHubsReloadRequestReloadsThePageOnce)
{
    m_browser.proxy().clearRequests();
    m_hub->recompileService().updateSharedData(qm::SharedDataMode::pageReload);
    ASSERT_TRUE(settle([&] { return storedSharedData().reload() == 1; }));

    ASSERT_EQ(m_window->command(Json{{"command", "validate"}})["ok"], true);
    ASSERT_TRUE(pageReloaded());
    EXPECT_TRUE(settle([&] { return storedSharedData().reload() == 0; })) << "consumed";
    // The reload's own validations and this one find no request left. A reload
    // they scheduled all the same is due within the extension's delay of 4 s;
    // no event marks its absence, so the test looks once that delay is past
    // (a slower machine can only make it miss such a reload, never fail).
    ASSERT_EQ(m_window->command(Json{{"command", "validate"}})["ok"], true);
    const auto delayPassed = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    std::this_thread::sleep_until(delayPassed);
    EXPECT_EQ(requestsFor(kPage), 1u);
}

// Each form of selector the page script makes, picked and hidden after Done.
TEST_F(ToolbarBlockingTest, EachPickedSelectorFormIsHiddenAfterDone)
{
    const struct {
        const char* clicked;
        const char* rule;
    } picks[] = {
        {"#box > p:nth-of-type(2)", "#box > p:nth-of-type(2)"},                    // under an id
        {R"([id="1abc"])", R"(#\\31 abc)"},                                        // escaped id
        {"div:nth-of-type(3)", "html > body:nth-of-type(1) > div:nth-of-type(3)"}, // structural
        {"#to-ad", "#to-ad"},                                                      // plain id
    };
    ASSERT_EQ(m_window->command(Json{{"command", "open"}, {"url", kPicksPage}})["ok"], true);
    ASSERT_EQ(openPopover(*m_window, "Block first.test", true).value("open", false), true);
    clickThrough(*m_window, "visualBlockButton", "visualStackView");
    ASSERT_TRUE(pagePicks(*m_window));
    for (const auto& pick : picks) {
        ASSERT_EQ(m_window->command(
                      Json{{"command", "clickElement"}, {"selector", pick.clicked}})["value"],
                  true)
            << pick.clicked;
    }
    m_browser.proxy().clearRequests();
    popoverClick(*m_window, "visualDoneButton");
    ASSERT_TRUE(pageReloaded(kPicksPage));

    for (const auto& pick : picks) {
        EXPECT_TRUE(eventually([&] { return hiddenOnPage(*m_window, pick.clicked); }))
            << pick.clicked;
        EXPECT_NE(appliedContentBlockerList(m_browser).find(pick.rule), std::string::npos)
            << pick.rule;
    }
    EXPECT_TRUE(eventually([&] { return shownOnPage(*m_window, "#box > p:nth-of-type(1)"); }))
        << "not picked";
    EXPECT_TRUE(eventually([&] { return shownOnPage(*m_window, "div:nth-of-type(2)"); }))
        << "its twin by id";

    ASSERT_EQ(pendingRuleCount(), std::size(picks));
    m_hub->processExtensionUpdateNotification("QuillmereExtension");
    EXPECT_TRUE(settle([&] {
        return pendingRuleCount() == 0 &&
               customRules(std::string(qm::BlockerProfile::kDefaultProfileID)).size() ==
                   std::size(picks);
    }));
}

// A suite of its own: its reloads take long, and the suite above is long.
using ToolbarPickReloadTest = ToolbarBlockingTest;

// The reload the extension asks for after Done waits until the window holds
// the list that hides the pick, also when the notice to apply it comes late.
TEST_F(ToolbarPickReloadTest, ThePageReloadsWithThePickHiddenWhenTheWindowHearsLate)
{
    ASSERT_EQ(m_window->command(Json{{"command", "open"}, {"url", kPicksPage}})["ok"], true);
    ASSERT_TRUE(shownOnPage(*m_window, "#to-ad"));
    ASSERT_EQ(openPopover(*m_window, "Block first.test", true).value("open", false), true);
    clickThrough(*m_window, "visualBlockButton", "visualStackView");
    ASSERT_TRUE(pagePicks(*m_window));
    ASSERT_EQ(m_window->command(Json{{"command", "clickElement"}, {"selector", "#to-ad"}})["value"],
              true);
    const UnnoticedWindow unnoticed(m_window->pid());
    m_browser.proxy().clearRequests();
    popoverClick(*m_window, "visualDoneButton");

    ASSERT_TRUE(pageReloaded(kPicksPage));
    EXPECT_NE(appliedContentBlockerList(m_browser).find("#to-ad"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return hiddenOnPage(*m_window, "#to-ad"); }));
    EXPECT_TRUE(shownOnPage(*m_window, "#box > p:nth-of-type(1)")) << "not picked";
}

} // namespace
