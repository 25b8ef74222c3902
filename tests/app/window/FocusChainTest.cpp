// The main window from the keyboard: Tab reaches every control of each page
// in an order a person can follow, and the keys act where the focus is.

#include "WindowTestSupport.h"
#include "app/controls/CustomSwitch.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/window/AboutWindow.h"
#include "app/window/DetailViewController.h"
#include "app/window/OptionPage.h"
#include "app/window/PreferencesWindow.h"
#include "app/window/ProfileSidebar.h"
#include "app/window/ProfileTableView.h"
#include "model/CustomRule.h"
#include "support/Stored.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace {

using qmtest::focusChain;
using qmtest::namesOf;
using qmtest::tabStops;
using qmtest::waitUntil;
using Names = std::vector<std::string>;

// Whether the names occur in the chain in this order (others between).
bool inOrder(const Names& chain, const Names& names)
{
    // The search is greedy and resumes after each match, so other names may sit between. For chain
    // {a, x, b, c}, names {a, b} gives true and {b, a} gives false, because the search for a
    // starts after b.
    auto at = chain.begin();
    for (const auto& name : names) {
        at = std::find(at, chain.end(), name);
        if (at == chain.end()) {
            return false;
        }
        ++at;
    }
    return true;
}

// What a screen reader reads of the window's tab stops that fails a person:
// a stop without a name, or a name and description that stops share (buttons
// of the same word tell their work in their description).
Names unnamedOrShared(QWidget& window)
{
    // Keyed by the name, or by "name (description)" when a description exists. Two buttons of one
    // word but different descriptions therefore do not collide; any key held by more than one stop
    // becomes a fault.
    std::map<QString, Names> stopsByName;
    Names faults;
    for (QWidget* stop : tabStops(window)) {
        // A stop with no accessible interface gets an empty name, so it counts as unnamed.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stop);
        const QString name = accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
        // The stop's own name, used only in the fault messages.
        const std::string outlet = namesOf({stop}).front();
        if (name.isEmpty()) {
            faults.push_back(outlet + " has no name");
        } else {
            const QString description = accessible->text(QAccessible::Description).trimmed();
            stopsByName[description.isEmpty()
                            ? name
                            : name + QStringLiteral(" (") + description + QStringLiteral(")")]
                .push_back(outlet);
        }
    }
    // std::map walks its keys in sorted order, so the faults come out in a stable order.
    for (const auto& [name, stops] : stopsByName) {
        if (stops.size() > 1) {
            faults.push_back(name.toStdString() + ": " + ::testing::PrintToString(stops));
        }
    }
    return faults;
}

class FocusChainTest : public qmtest::WindowTest {
protected:
    FocusChainTest()
    {
        startHub();
        // One stored rule on the selected profile; several tests wait for the rule list to show
        // exactly one row before acting.
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setRuleID("rule");
        rule->setBlockerProfileID(*hub().selectedProfile()->blockerProfileID());
        rule->setRuleName("Rule");
        rule->setFilter("ads");
        EXPECT_STORED(hub().dataWrapper().addCustomRulesDetails({rule}));
        openWindow(&qm::makeCustomRulesPage);
        // Focus only moves within the active window, so tests need activation first.
        window().window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window().window()));
    }

    QWidget* profileList() { return window().sidebar()->tableView(); }
    qm::CRListViewController& ruleList()
    {
        return *window().window()->findChild<qm::CRViewController*>()->listViewController();
    }
    qm::CRAddViewController& form()
    {
        return *window()
                    .window()
                    ->findChild<qm::CRViewController*>()
                    ->splitViewController()
                    ->containerViewController()
                    ->crAddViewController();
    }
    void focusProfileList()
    {
        profileList()->setFocus(Qt::OtherFocusReason);
        // ASSERT_TRUE here returns only from this helper on failure.
        ASSERT_TRUE(waitUntil([this] { return profileList()->hasFocus(); }));
    }
    // Every control Tab should reach from the start that the chain missed.
    Names missed(const QWidget* start, const std::vector<QWidget*>& chain)
    {
        // Compares every tab stop of the window except the start against the widgets the chain
        // visited. namesOf turns what is left into names for the message.
        std::vector<QWidget*> missing;
        for (QWidget* stop : tabStops(*window().window())) {
            if (stop != start && std::ranges::find(chain, stop) == chain.end()) {
                missing.push_back(stop);
            }
        }
        return namesOf(missing);
    }
};

TEST_F(FocusChainTest, TabReachesEveryControlOfEachPageFromTheProfileList)
{
    using Pane = qm::DetailViewController;
    // Each case pairs the DetailViewController member that shows a page with the page's controls,
    // listed in the order Tab must reach them.
    const struct {
        void (Pane::*show)();
        Names controls;
    } cases[] = {
        {&Pane::showATView, {"atSwitch", "atHideSwitch", "atTrackingSwitch"}},
        {&Pane::showSMView, {"smSwitch", "smHideSwitch", "bannerSwitch", "hideBannerSwitch"}},
        {&Pane::showWRView,
         {"SVGsSwitch", "imagesSwitch", "mediaSwitch", "scriptsSwitch", "stylesheetsSwitch"}},
        {&Pane::showCRView, {"searchField", "tableView", "addButton", "editButton"}},
    };
    for (const auto& c : cases) {
        (detail().*c.show)();
        // Adds the current scene to every failure message of this iteration.
        SCOPED_TRACE(detail().currentScene());
        focusProfileList();
        const auto chain = focusChain();
        const Names names = namesOf(chain);
        // Only the relative order of these six buttons is checked; other stops may come between
        // them.
        EXPECT_TRUE(inOrder(
            names, {"addButton", "shareButton", "atButton", "smButton", "wrButton", "crButton"}))
            << ::testing::PrintToString(names);
        EXPECT_TRUE(inOrder(names, c.controls)) << ::testing::PrintToString(names);
        // Beyond order, every tab stop of the window must be on the chain.
        EXPECT_EQ(missed(profileList(), chain), Names{});
        EXPECT_TRUE(profileList()->hasFocus()) << "the chain comes round to the list";

        // Backtab from the same start must visit the same widgets in exactly reverse order.
        const auto back = focusChain(Qt::Key_Backtab);
        EXPECT_EQ(back.size(), chain.size());
        EXPECT_TRUE(std::equal(back.begin(), back.end(), chain.rbegin()))
            << "Backtab goes the same way back";
    }
}

TEST_F(FocusChainTest, EveryControlOfEveryWindowHasANameOfItsOwn)
{
    using Pane = qm::DetailViewController;
    // Each page is shown in turn and the whole window is checked with it.
    for (const auto show :
         {&Pane::showATView, &Pane::showSMView, &Pane::showWRView, &Pane::showCRView}) {
        (detail().*show)();
        SCOPED_TRACE(detail().currentScene());
        EXPECT_EQ(unnamedOrShared(*window().window()), Names{});
    }
    ASSERT_TRUE(waitUntil([this] { return ruleList().model()->rowCount() == 1; }));
    ruleList().showAddView(nullptr, qm::RuleFormMode::newRule,
                           static_cast<std::int64_t>(qm::BlockerAction::blockContent));
    // Focus on the name field is the sign that the form is shown before it is checked.
    ASSERT_TRUE(waitUntil(
        [this] { return form().findChild<QLineEdit*>("ruleNameTextField")->hasFocus(); }));
    EXPECT_EQ(unnamedOrShared(*window().window()), Names{}) << "the rule form";
    form().findChild<QPushButton*>("cancelButton")->click();
    // Waits until crAdd clears, so the rename checks below start with the form closed.
    ASSERT_TRUE(waitUntil([this] { return !interfaceState().crAdd(); }));

    // The rename editor of a new profile.
    window().sidebar()->newProfile();
    window().sidebar()->renameProfile();
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
    EXPECT_EQ(unnamedOrShared(*window().window()), Names{}) << "renaming";

    qm::PreferencesWindow preferences(windowHub());
    preferences.showWindow();
    ASSERT_TRUE(waitUntil([&] { return preferences.isVisible(); }));
    // Each preferences tab is made current and checked in turn.
    for (int tab = 0; tab < preferences.tabView()->count(); ++tab) {
        preferences.tabView()->setCurrentIndex(tab);
        EXPECT_EQ(unnamedOrShared(preferences), Names{}) << "preferences tab " << tab;
    }
    preferences.close();

    qm::AboutWindow about(windowHub());
    about.showWindow();
    ASSERT_TRUE(waitUntil([&] { return about.isVisible(); }));
    EXPECT_EQ(unnamedOrShared(about), Names{}) << "about";
}

TEST_F(FocusChainTest, SpaceTogglesTheFocusedSwitch)
{
    selectOtherProfile();
    detail().showWRView();
    auto* images = detail().wrViewController()->switchNamed(u"imagesSwitch");
    focusProfileList();
    // Tabs toward the switch. Landing back on the profile list means Tab went round without
    // reaching it, which fails the test and ends the loop.
    while (QApplication::focusWidget() != images) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), profileList()) << "Tab passed the switch";
    }
    QTest::keyClick(images, Qt::Key_Space);
    EXPECT_TRUE(images->checked());
    // The press also stores the setting on the selected profile, not only the switch's own state.
    EXPECT_EQ(hub().selectedProfile()->wrImages(), 1);
    // The second press unchecks the switch again; waitForRuleJobs then waits for the work the
    // toggles started.
    QTest::keyClick(images, Qt::Key_Space);
    EXPECT_FALSE(images->checked());
    EXPECT_TRUE(waitForRuleJobs());
}

TEST_F(FocusChainTest, TabGoesThroughEveryFieldOfTheRuleForm)
{
    detail().showCRView();
    ASSERT_TRUE(waitUntil([this] { return ruleList().model()->rowCount() == 1; }));
    ruleList().showAddView(nullptr, qm::RuleFormMode::newRule,
                           static_cast<std::int64_t>(qm::BlockerAction::hideContent));
    ASSERT_TRUE(waitUntil(
        [this] { return form().findChild<QLineEdit*>("ruleNameTextField")->hasFocus(); }));
    const auto chain = focusChain();
    const Names names = namesOf(chain);
    // Only relative order is checked; missed() below checks that the chain leaves no field out.
    EXPECT_TRUE(inOrder(names, {"urlFilterTextField", "selectorTextField", "filterInfoButton",
                                "domainTableView", "addDomainButton", "importWebsitesButton",
                                "domainFilterPopupButton", "cancelButton"}))
        << ::testing::PrintToString(names);
    // Measured from the name field, which holds the focus when the chain starts.
    EXPECT_EQ(missed(form().findChild<QLineEdit*>("ruleNameTextField"), chain), Names{});
}

TEST_F(FocusChainTest, WhileARuleIsAddedTabPassesTheProfileListBy)
{
    detail().showCRView();
    ASSERT_TRUE(waitUntil([this] { return ruleList().model()->rowCount() == 1; }));
    // The form is opened and closed once per button: first cancelled, then closed by creating the
    // rule.
    for (const char* closing : {"cancelButton", "createButton"}) {
        SCOPED_TRACE(closing);
        ruleList().showAddView(nullptr, qm::RuleFormMode::newRule,
                               static_cast<std::int64_t>(qm::BlockerAction::blockContent));
        auto* name = form().findChild<QLineEdit*>("ruleNameTextField");
        ASSERT_TRUE(waitUntil([name] { return name->hasFocus(); }));
        // While the form is open, neither Tab nor Backtab may reach the profile list, and both
        // must come back round to the name field.
        for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            const auto chain = focusChain(key);
            EXPECT_EQ(QApplication::focusWidget(), name) << "the chain comes round to the name";
            EXPECT_EQ(std::ranges::find(chain, profileList()), chain.end())
                << ::testing::PrintToString(namesOf(chain));
            EXPECT_EQ(missed(name, chain), Names{});
        }

        form().findChild<QPushButton*>(closing)->click();
        ASSERT_TRUE(waitUntil([this] { return !interfaceState().crAdd(); }));
        // Closing the form sends the focus to the rule table, and the profile list rejoins the Tab
        // chain.
        ASSERT_TRUE(waitUntil([this] { return ruleList().tableView()->hasFocus(); }));
        const auto chain = focusChain();
        EXPECT_NE(std::ranges::find(chain, profileList()), chain.end())
            << "a key view again: " << ::testing::PrintToString(namesOf(chain));
    }
}

TEST_F(FocusChainTest, CtrlFTakesTheFocusToTheRuleSearch)
{
    detail().showCRView();
    ASSERT_TRUE(waitUntil([this] { return ruleList().model()->rowCount() == 1; }));
    focusProfileList();
    // Ctrl+F pressed on the profile list must move the focus to the rule search field.
    QTest::keyClick(profileList(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(ruleList().searchField()->hasFocus());

    // Not while the field cannot be used: the form is open.
    ruleList().showAddView(nullptr, qm::RuleFormMode::newRule,
                           static_cast<std::int64_t>(qm::BlockerAction::hideContent));
    ASSERT_TRUE(waitUntil(
        [this] { return form().findChild<QLineEdit*>("ruleNameTextField")->hasFocus(); }));
    // With the form open, Ctrl+F must leave the focus on the name field.
    QTest::keyClick(form().findChild<QLineEdit*>("ruleNameTextField"), Qt::Key_F,
                    Qt::ControlModifier);
    EXPECT_TRUE(form().findChild<QLineEdit*>("ruleNameTextField")->hasFocus());
}

TEST_F(FocusChainTest, ADoubleClickRenamesTheProfileTheMenuMayRename)
{
    auto* list = window().sidebar()->tableView();
    window().sidebar()->newProfile();
    // Two rows after newProfile; each row is clicked and then double-clicked at its center.
    ASSERT_EQ(list->model()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const QPoint point = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
        // The default profile is told apart by the ID "defaultProfile"; a double-click must start
        // a rename on every other profile and never on it.
        const bool isDefault = hub().selectedProfile()->blockerProfileID() ==
                               std::optional<std::string>("defaultProfile");
        EXPECT_EQ(interfaceState().renameProfile(), !isDefault) << row;
        if (interfaceState().renameProfile()) {
            EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
            // Escape ends the rename, and the wait makes sure the next row starts with no editor
            // open.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([this] { return !interfaceState().renameProfile(); }));
        }
    }
}

} // namespace
