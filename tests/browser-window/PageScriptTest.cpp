// The toolbar's own page script in the browser window, driven through the
// test extension (which sends it messages and records its answers whole).

#include "BrowserWindowFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <fstream>

#include <gtest/gtest.h>

namespace {

using namespace qmtest;

class PageScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        // SetUp opens a fresh window on the picks page for each test, and the ASSERT stops the
        // test at once if the page did not load.
        m_window = m_browser.openWindow();
        ASSERT_EQ(m_window->command(Json{{"command", "open"}, {"url", kPicksPage}})["ok"], true);
    }

    // Clicks the popover control "send:NAME", which the test extension turns into a message to the
    // active page; it neither waits for nor checks any reply.
    void send(const std::string& message)
    {
        m_window->command(Json{{"command", "popoverClick"}, {"control", "send:" + message}});
    }

    void click(const std::string& selector)
    {
        // The selector is streamed into the failure so a missed click names the element it could
        // not reach.
        ASSERT_EQ(
            m_window->command(Json{{"command", "clickElement"}, {"selector", selector}})["value"],
            true)
            << selector;
    }

    std::vector<std::string> payloads()
    {
        std::vector<std::string> found;
        // Each payload the extension recorded is one answer from the page, written as "name
        // {userInfo as JSON}".
        const auto state = m_browser.extensionState(*m_window);
        for (const auto& payload : state["payloads"]) {
            found.push_back(payload.get<std::string>());
        }
        return found;
    }

    // The answer that makes the count of answers reach `count`.
    std::string answer(std::size_t count)
    {
        std::vector<std::string> seen;
        // Polls until at least `count` answers exist; if it gives up, the EXPECT fails and an
        // empty string is returned instead of indexing past the end. For example, answer(3)
        // returns seen[2], the third answer, even if a fourth has already arrived.
        EXPECT_TRUE(eventually([&] {
            seen = payloads();
            return seen.size() >= count;
        }));
        return seen.size() >= count ? seen[count - 1] : std::string();
    }

    ScopedHome m_home;
    BrowserWindowEnvironment m_browser{QM_TEST_LIBEXEC_DIR, QM_TOOLBAR_PAGE_SCRIPT};
    std::unique_ptr<BrowserWindowProcess> m_window;
};

Json entry(std::vector<std::string> strings)
{
    // One row of the expected VisualData, given as a JSON array of strings.
    return Json(std::move(strings));
}

TEST_F(PageScriptTest, PicksGiveTheirExactStringsAndLinksDoNotNavigate)
{
    send("VisualStatus");
    EXPECT_EQ(answer(1), R"(VisualStatus {"status":0})");
    // The status answer shows the page took the message before the clicks come.
    send("BlockVisually");
    send("VisualStatus");
    EXPECT_EQ(answer(2), R"(VisualStatus {"status":1})");

    click(R"([id="1abc"])");
    click("div:nth-of-type(3)");
    // The first click on this paragraph picks it, so the next click drops it and it does not
    // appear in the data.
    click("#box > p:nth-of-type(1)");
    click("#box > p:nth-of-type(1)"); // let go again
    click("#box > p:nth-of-type(2)");
    click("#linked");
    click("body"); // never picked
    send("VisualDone");

    const std::string pic = "http://first.test/images/pic.gif";
    // Rows follow the order of the picks, nine strings each. The id that begins with a digit comes
    // out escaped, and the div without an id gets a full path from html.
    const Json data = Json::array({
        entry({"first.test", "div", "#\\31 abc", "", "", "body", "html > body:nth-of-type(1)", "",
               ""}),
        entry({"first.test", "div", "html > body:nth-of-type(1) > div:nth-of-type(3)", "", "",
               "body", "html > body:nth-of-type(1)", "", ""}),
        entry({"first.test", "p", "#box > p:nth-of-type(2)", "", "", "section", "#box", "", ""}),
        entry({"first.test", "img", "#linked", pic, pic, "a", "#to-ad",
               "http://first.test/landing.html", ""}),
    });
    const Json expected{{"data", data}};
    EXPECT_EQ(answer(3), "VisualData " + expected.dump());
    // The #linked element still matches after its click, so the page did not navigate away.
    EXPECT_EQ(m_window->command(
                  Json{{"command", "isDisplayed"}, {"selector", "#linked"}})["value"]["matches"],
              1)
        << "the link's click was swallowed";

    send("VisualStatus");
    EXPECT_EQ(answer(4), R"(VisualStatus {"status":0})");

    // Each selector form the script made is one WebKit takes alone.
    Json rules = Json::array();
    // Each picked selector, the third string of its row, becomes one rule that hides matching
    // elements.
    for (const auto& picked : data) {
        rules.push_back({{"trigger", {{"url-filter", ".*"}}},
                         {"action", {{"type", "css-display-none"}, {"selector", picked[2]}}}});
    }
    const TempDir folder;
    std::ofstream(folder.path() / "rules.json") << rules.dump();
    // The host's check prints one OK per rule, so four picks give four OKs joined by newlines.
    EXPECT_EQ(m_browser.host({"check", (folder.path() / "rules.json").string()}), "OK\nOK\nOK\nOK");
}

TEST_F(PageScriptTest, CancelSendsNothingAndDoneWithoutPicksSendsAnEmptyList)
{
    // The status answer shows the page took the message before the clicks come.
    send("BlockVisually");
    send("VisualStatus");
    EXPECT_EQ(answer(1), R"(VisualStatus {"status":1})");
    // This pick is made and then thrown away by VisualCancel.
    click("#box > p:nth-of-type(1)");
    send("VisualCancel");
    send("VisualStatus");
    EXPECT_EQ(answer(2), R"(VisualStatus {"status":0})");

    send("BlockVisually");
    send("VisualDone");
    // VisualDone with no picks still answers, with an empty list.
    EXPECT_EQ(answer(3), R"(VisualData {"data":[]})");
    // Exactly three answers prove VisualCancel sent none of its own.
    EXPECT_EQ(payloads().size(), 3u);
}

} // namespace
