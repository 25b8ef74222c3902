// The custom-rule page as the program embeds it: in the main window, on the
// application's hub and its stores.

#include "WindowTestSupport.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/window/DetailViewController.h"
#include "app/window/FirstResponderFilter.h"
#include "model/BlockerProfile.h"
#include "platform/Clock.h"
#include "storage/SWDataDatabase.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QPushButton>
#include <atomic>
#include <fstream>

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

// The page on the program's own file operations, over an empty default
// profile: the examples and website lists go through the import service.
class EditorImportsInWindowTest : public qmtest::WindowTest {
protected:
    EditorImportsInWindowTest()
    {
        startHub();
        openWindow(&qm::makeCustomRulesPage);
        detail().showCRView();
    }

    qm::CRViewController* page() { return window().window()->findChild<qm::CRViewController*>(); }
    qm::CRListViewController& list() { return *page()->listViewController(); }
    qm::CRContainerViewController& container()
    {
        return *page()->splitViewController()->containerViewController();
    }
    QPushButton& addExamplesButton()
    {
        return *container().crDetailViewController()->addExamplesButton();
    }

    qmtest::TempDir m_files;
};

TEST_F(EditorImportsInWindowTest, TheExamplesAreOfferedForAnEmptyDefaultProfileOutsideASearch)
{
    ASSERT_EQ(hub().selectedProfile()->blockerProfileID(), qm::BlockerProfile::kDefaultProfileID);
    ASSERT_TRUE(waitUntil([&] { return addExamplesButton().isVisible(); }));
    ASSERT_TRUE(addExamplesButton().isEnabled());

    addExamplesButton().click();
    EXPECT_FALSE(addExamplesButton().isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !list().customRules().empty(); }));
    const auto stored =
        hub().database().getCustomRulesCount(*hub().selectedProfile()->blockerProfileID());
    EXPECT_EQ(list().customRules().size(), static_cast<std::size_t>(stored));
    EXPECT_TRUE(
        waitUntil([&] { return container().crDetailViewController()->customRule() != nullptr; }));
    EXPECT_FALSE(addExamplesButton().isVisible());

    // A search that finds nothing shows the empty pane without the offer.
    list().searchField()->setText(QStringLiteral("no rule is named like this"));
    list().searchFieldAction();
    ASSERT_TRUE(waitUntil([&] { return hub().crSearch() && list().customRules().empty(); }));
    EXPECT_TRUE(
        waitUntil([&] { return container().crDetailViewController()->customRule() == nullptr; }));
    EXPECT_FALSE(addExamplesButton().isVisible());

    // Another empty profile is not offered them either.
    list().searchField()->clear();
    list().searchFieldAction();
    selectOtherProfile();
    ASSERT_TRUE(waitUntil([&] { return list().customRules().empty() && !hub().crSearch(); }));
    EXPECT_FALSE(addExamplesButton().isVisible());
}

TEST_F(EditorImportsInWindowTest, AWebsiteListIsImportedInTheFilesOrderWithoutRepeats)
{
    const auto file = m_files.path() / "websites.txt";
    std::ofstream(file) << "ONE.com\nhttps://www.Two.com/x?q=1\nword\n\nthree.org\n";
    qmtest::ScriptedFilePanels panels;
    auto& form = *container().crAddViewController();
    form.setFilePanels(&panels);
    list().showAddView(nullptr, 1, static_cast<std::int64_t>(BlockerAction::blockContent));
    ASSERT_TRUE(hub().crAdd());
    // The accessory's first item includes the subdomains.
    form.subdomainsPopupButton()->setCurrentIndex(0);

    panels.answer({qm::kModalResponseOK, QString::fromStdString(file.string()), false});
    form.importWebsitesAction();
    const std::vector<std::string> imported{"*one.com", "*www.two.com", "*three.org"};
    EXPECT_TRUE(waitUntil([&] { return form.domains() == imported; }));

    // Again with a line more: only that one is new.
    std::ofstream(file, std::ios::app) << "four.net\n";
    panels.answer({qm::kModalResponseOK, QString::fromStdString(file.string()), false});
    form.importWebsitesAction();
    EXPECT_TRUE(waitUntil([&] {
        return form.domains() ==
               std::vector<std::string>{"*four.net", "*one.com", "*www.two.com", "*three.org"};
    }));
    ASSERT_EQ(panels.requests().size(), 2u);
    EXPECT_EQ(panels.requests().front().open.accessoryView, form.subdomainsPanelView());
    EXPECT_EQ(form.domainType(), qm::BlockerDomainType::specifiedWebsites);
    EXPECT_EQ(form.domainFilterPopupButton()->currentIndex(), 0);
}

} // namespace
