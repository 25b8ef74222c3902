// The custom-rule page as the program embeds it: in the main window, on the
// application's hub and its stores.

#include "WindowTestSupport.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/window/DetailViewController.h"
#include "app/window/FirstResponderFilter.h"
#include "platform/Clock.h"

#include <atomic>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::CurrentScene;
using qmtest::waitUntil;

class EditorInWindowTest : public qmtest::WindowTest {
protected:
    EditorInWindowTest()
    {
        startHub();
        // Stored newest first: each rule's date is a second after the last.
        addRule("websites", BlockerAction::blockWebsites);
        addRule("older", BlockerAction::hideContent);
        addRule("newest", BlockerAction::blockContent);
        openWindow(&qm::makeCustomRulesPage);
    }

    void addRule(const std::string& ruleID, BlockerAction action)
    {
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setRuleID(ruleID);
        rule->setBlockerProfileID(*hub().selectedProfile()->blockerProfileID());
        rule->setRuleName(ruleID);
        rule->setAction(action);
        rule->setFilter("ads");
        hub().dataWrapper().addCustomRulesDetails({rule});
    }

    qm::CRViewController* page() { return window().window()->findChild<qm::CRViewController*>(); }
    qm::CRListViewController& list() { return *page()->listViewController(); }

    std::vector<std::string> shownRuleIDs()
    {
        std::vector<std::string> ruleIDs;
        for (const auto& rule : list().customRules()) {
            ruleIDs.push_back(rule->ruleID().value_or(""));
        }
        return ruleIDs;
    }

    bool showsRulesWithSelected(std::size_t count, int row)
    {
        return waitUntil([&] {
            return list().customRules().size() == count && list().tableView()->selectedRow() == row;
        });
    }

    std::atomic<std::int64_t> m_seconds = 1'700'000'000;
    platform::ScopedClockOverride m_clock{[this] { return static_cast<double>(++m_seconds); }};
};

TEST_F(EditorInWindowTest, TheWindowShowsTheEditorOnTheSelectedProfilesRules)
{
    detail().showCRView();
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(page()->isVisible());
    EXPECT_EQ(qm::responderRole(page()), "CRViewController");
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    EXPECT_EQ(list().selectedIndex(), 0);
    EXPECT_EQ(shownRuleIDs(), (std::vector<std::string>{"newest", "older", "websites"}));
    EXPECT_EQ(list().model()->rowCount(), 3);
}

TEST_F(EditorInWindowTest, TheToolbarsWebsiteRuleShowsThePageWithThatRuleSelected)
{
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    platform::defaultCenter().post("extensionUpdate", nullptr, {{"command", "blockwebsite"}});
    EXPECT_EQ(detail().currentScene(), static_cast<std::int64_t>(CurrentScene::cr));
    EXPECT_TRUE(showsRulesWithSelected(3, 2));
}

TEST_F(EditorInWindowTest, TheOpenFormKeepsTheHubBusy)
{
    detail().showCRView();
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    list().showAddView(nullptr, 1, static_cast<std::int64_t>(BlockerAction::blockContent));
    EXPECT_TRUE(hub().crAdd());
    EXPECT_TRUE(hub().appActive());
    EXPECT_FALSE(hub().crListActive());
    list().showDetailView(nullptr, false);
    EXPECT_FALSE(hub().crAdd());
    EXPECT_FALSE(hub().appActive());
}

TEST_F(EditorInWindowTest, AnotherProfileWithoutRulesEmptiesTheList)
{
    detail().showCRView();
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    selectOtherProfile();
    EXPECT_TRUE(waitUntil([&] { return list().customRules().empty(); }));
    EXPECT_TRUE(list().messageLabel()->isVisible());
    EXPECT_EQ(list().messageLabel()->text(), "No Custom Rules");
    EXPECT_FALSE(list().searchField()->isEnabled());
}

} // namespace
