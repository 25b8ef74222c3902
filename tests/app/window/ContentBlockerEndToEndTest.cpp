/*
 * Drives the real window end to end: a switch on an option page is clicked, the reloading
 * indicator is awaited until it appears and goes, and then what the browser was handed is checked.
 * One case counts the entries of the applied list against the rule total the rule controller
 * expects for the selected profile and expects no alert. The other stores a profile rule the
 * browser rejects and expects a single "Reloading Failed." alert.
 */
#include "CompilerTestSupport.h"
#include "WindowTestSupport.h"
#include "app/window/DetailViewController.h"
#include "app/window/OptionPage.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using qmtest::waitUntil;
using namespace std::chrono_literals;

// Matches may overlap, since each new search starts one character after the last hit: "aaa" holds
// "aa" twice.
std::size_t countOf(const std::string& text, std::string_view part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ContentBlockerEndToEndTest : public qmtest::WindowTest {
protected:
    ContentBlockerEndToEndTest() { openWindow(); }

    void flip(qm::OptionPage& page, const char16_t* outlet)
    {
        QTest::mouseClick(page.switchNamed(outlet), Qt::LeftButton);
    }

    // The indicator shows while the reload runs, then goes.
    void expectIndicatorShownThenHidden()
    {
        // Both waits are needed, in this order. Checking only for the hidden state could pass
        // before the reload had even started.
        EXPECT_TRUE(waitUntil([this] { return detail().reloadingShown(); }, 2min));
        EXPECT_TRUE(waitUntil([this] { return !detail().reloadingShown(); }, 2min));
    }
};

TEST_F(ContentBlockerEndToEndTest, BlockingAdsOnTheActiveProfileReachesTheBrowser)
{
    ASSERT_TRUE(hub().recompileService().checkSelectedProfileActive());

    flip(*detail().atViewController(), u"atSwitch");

    expectIndicatorShownThenHidden();
    const auto applied = qmtest::appliedList();
    ASSERT_TRUE(applied);
    const auto ads = hub().ruleController().expectedTotalProfileRules(*hub().selectedProfile());
    // The quoted "trigger" key is counted once per entry of the applied list, so its count must
    // equal the expected rule total for the profile.
    EXPECT_EQ(countOf(*applied, "\"trigger\""), static_cast<std::size_t>(ads));
    EXPECT_TRUE(m_alerts->shown().empty());
}

TEST_F(ContentBlockerEndToEndTest, AListTheBrowserRejectsShowsReloadingFailed)
{
    // WebKit takes only ASCII patterns.
    qmtest::addProfileRules(
        "defaultProfile",
        {qmtest::makeProfileRule(qm::BlockerAction::stripCookies, "^https?://bücher\\.example/")});

    flip(*detail().wrViewController(), u"SVGsSwitch");

    // The alert is awaited first, because the failure is reported only after the reload has run.
    ASSERT_TRUE(waitUntil([this] { return !m_alerts->shown().empty(); }, 2min));
    EXPECT_EQ(m_alerts->shown().front().messageText, "Reloading Failed.");
    EXPECT_TRUE(waitUntil([this] { return !detail().reloadingShown(); }, 2min));
    // The indicator is already gone here, so exactly one alert means the failure was reported
    // once.
    EXPECT_EQ(m_alerts->shown().size(), 1u);
}

} // namespace
