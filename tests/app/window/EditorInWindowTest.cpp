// The custom-rule page as the program embeds it: in the main window, on the
// application's hub and its stores.

#include "WindowTestSupport.h"
#include "app/core/AppNotifications.h"
#include "app/core/DataImportedInfo.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/RulesClipboard.h"
#include "app/window/DetailViewController.h"
#include "app/window/EditMenu.h"
#include "app/window/FirstResponderFilter.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileTableView.h"
#include "app/window/ProfileViewController.h"
#include "model/BlockerProfile.h"
#include "model/CustomRulePasteboard.h"
#include "model/Generator.h"
#include "platform/Clock.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWProfileDatabase.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::CurrentScene;
using qmtest::waitUntil;

// Starts the hub and stores three rules for the selected profile before the window opens, so the
// page loads rules that are already in the store.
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

    // The rule ID is also used as its name and every rule filters "ads". EXPECT_STORED checks the
    // store's result for this one-rule batch.
    void addRule(const std::string& ruleID, BlockerAction action)
    {
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setRuleID(ruleID);
        rule->setBlockerProfileID(*hub().selectedProfile()->blockerProfileID());
        rule->setRuleName(ruleID);
        rule->setAction(action);
        rule->setFilter("ads");
        EXPECT_STORED(hub().dataWrapper().addCustomRulesDetails({rule}));
    }

    // Found by type among the window's children; this is null until the page exists.
    qm::CRViewController* page() { return window().window()->findChild<qm::CRViewController*>(); }
    qm::CRListViewController& list() { return *page()->listViewController(); }

    // A rule without an ID gives an empty string, so the vector keeps one entry per listed rule,
    // in list order.
    std::vector<std::string> shownRuleIDs()
    {
        std::vector<std::string> ruleIDs;
        for (const auto& rule : list().customRules()) {
            ruleIDs.push_back(rule->ruleID().value_or(""));
        }
        return ruleIDs;
    }

    // Waits for both the count and the selected row, because the list loads asynchronously and
    // either check alone could pass on a half-loaded list. Row 0 is the newest rule.
    bool showsRulesWithSelected(std::size_t count, int row)
    {
        return waitUntil([&] {
            return list().customRules().size() == count && list().tableView()->selectedRow() == row;
        });
    }

    // value() is read without a check, so the rule must already be in the store.
    qm::CustomRulePtr storedRule(const std::string& ruleID)
    {
        return hub().database().getCustomRule(ruleID).value();
    }
    // Builds one selection from a single column-0 cell per row and replaces the old selection with
    // it, so any row not listed ends up unselected.
    void selectRows(const QList<int>& rows)
    {
        auto* table = list().tableView();
        QItemSelection selection;
        for (const int row : rows) {
            selection.select(table->model()->index(row, 0), table->model()->index(row, 0));
        }
        table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // The compiled rows of the rule in the selected profile's store.
    std::size_t compiledRows(const std::string& ruleID, BlockerAction action)
    {
        // Opens the selected profile's compiled store and counts the rows with this rule ID under
        // the given action. A rule compiled twice would count 2.
        qm::SWProfileDatabase compiled(*hub().selectedProfile()->blockerProfileID());
        std::size_t rows = 0;
        const auto stored = compiled.getProfileRulesByAction(action).value();
        for (const auto& rule : stored) {
            rows += rule.ruleID() == ruleID ? 1 : 0;
        }
        return rows;
    }

    // Each read of the overridden clock increments before returning, so the first read gives
    // 1'700'000'001 and every stored rule gets a later date than the one before.
    std::atomic<std::int64_t> m_seconds = 1'700'000'000;
    platform::ScopedClockOverride m_clock{[this] { return static_cast<double>(++m_seconds); }};
};

TEST_F(EditorInWindowTest, TheWindowShowsTheEditorOnTheSelectedProfilesRules)
{
    detail().showCRView();
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(page()->isVisible());
    // The page is registered under this role for the responder chain.
    EXPECT_EQ(qm::responderRole(page()), "CRViewController");
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    EXPECT_EQ(list().selectedIndex(), 0);
    // Newest first, as the fixture's clock ordered them; "websites" was stored first and ends
    // last.
    EXPECT_EQ(shownRuleIDs(), (std::vector<std::string>{"newest", "older", "websites"}));
    EXPECT_EQ(list().model()->rowCount(), 3);
}

TEST_F(EditorInWindowTest, TheToolbarsWebsiteRuleShowsThePageWithThatRuleSelected)
{
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    // The blockwebsite command switches to the page and selects row 2, the blockWebsites rule.
    platform::defaultCenter().post("extensionUpdate", nullptr, {{"command", "blockwebsite"}});
    EXPECT_EQ(detail().currentScene(), static_cast<std::int64_t>(CurrentScene::cr));
    EXPECT_TRUE(showsRulesWithSelected(3, 2));
}

TEST_F(EditorInWindowTest, TheOpenFormKeepsTheHubBusy)
{
    detail().showCRView();
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    // Opening the add form marks the hub busy (crAdd, appActive) and makes the list inactive.
    // Going back to the detail view clears both flags.
    list().showAddView(nullptr, qm::RuleFormMode::newRule,
                       static_cast<std::int64_t>(BlockerAction::blockContent));
    EXPECT_TRUE(interfaceState().crAdd());
    EXPECT_TRUE(interfaceState().appActive());
    EXPECT_FALSE(interfaceState().crListActive());
    list().showDetailView(nullptr, false);
    EXPECT_FALSE(interfaceState().crAdd());
    EXPECT_FALSE(interfaceState().appActive());
}

TEST_F(EditorInWindowTest, AnotherProfileWithoutRulesEmptiesTheList)
{
    detail().showCRView();
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    selectOtherProfile();
    // With no rules for the other profile, the empty message shows and the search field is
    // disabled.
    EXPECT_TRUE(waitUntil([&] { return list().customRules().empty(); }));
    EXPECT_TRUE(list().messageLabel()->isVisible());
    EXPECT_EQ(list().messageLabel()->text(), "No Custom Rules");
    EXPECT_FALSE(list().searchField()->isEnabled());
}

TEST_F(EditorInWindowTest, EnablingAndDeletingSeveralRulesKeepTheCompiledRowsInStep)
{
    detail().showCRView();
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    // Only "newest" is compiled first, so it starts with one row.
    hub().reloadProfileRules(hub().selectedProfile(), qm::ReloadType::customRules,
                             qm::ReloadOperation::add, false, {storedRule("newest")});
    // The clicked row, 1, is "older". Disabling it leaves "older" with no compiled rows, so the
    // two rules enter the enable step in different states.
    list().tableView()->withClickedRow(1, [&] { list().performCommand(qm::ListCommand::disable); });
    ASSERT_TRUE(waitForRuleJobs());
    ASSERT_EQ(compiledRows("newest", BlockerAction::blockContent), 1u);
    ASSERT_EQ(compiledRows("older", BlockerAction::hideContent), 0u);

    // "newest" is enabled already: compiling it again would double its rows.
    selectRows({0, 1});
    list().performCommand(qm::ListCommand::enable);
    ASSERT_TRUE(waitForRuleJobs());
    EXPECT_EQ(compiledRows("newest", BlockerAction::blockContent), 1u);
    EXPECT_EQ(compiledRows("older", BlockerAction::hideContent), 1u);

    // The deletion asks for confirmation; the alert helper answers with the first button.
    m_alerts->answer(qm::kAlertFirstButtonReturn);
    selectRows({0, 1});
    list().deleteSelectedRule();
    ASSERT_TRUE(waitForRuleJobs());
    // Only the never-compiled websites rule remains, and both deleted rules' compiled rows are
    // gone.
    EXPECT_EQ(shownRuleIDs(), (std::vector<std::string>{"websites"}));
    EXPECT_EQ(compiledRows("newest", BlockerAction::blockContent), 0u);
    EXPECT_EQ(compiledRows("older", BlockerAction::hideContent), 0u);
}

TEST_F(EditorInWindowTest, PastedWebsitesReachTheProfilesCompiledWebsiteRule)
{
    detail().showCRView();
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    const auto profileID = *hub().selectedProfile()->blockerProfileID();
    // A profile's website rules share one ID derived from the action and the profile, so a pasted
    // website rule is merged into this rule rather than added beside it.
    const auto websitesID = qm::Generator::customRuleID(BlockerAction::blockWebsites, profileID);
    // Builds a website rule with no profile. The stored copy gets the profile below, while the
    // copied one goes through the clipboard.
    const auto websiteRule = [](const std::string& ruleID, const char* domains) {
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setRuleID(ruleID);
        rule->setRuleName("Blocked websites");
        rule->setAction(BlockerAction::blockWebsites);
        rule->setFilter(".*");
        rule->setDomains(domains);
        return rule;
    };
    auto stored = websiteRule(websitesID, "a.example");
    stored->setBlockerProfileID(profileID);
    EXPECT_STORED(hub().dataWrapper().addCustomRulesDetails({stored}));
    hub().reloadProfileRules(hub().selectedProfile(), qm::ReloadType::customRules,
                             qm::ReloadOperation::add, false, {stored});
    ASSERT_TRUE(waitForRuleJobs());

    // Serializes the copied rule to the pasteboard format and puts the bytes on the clipboard
    // as-is.
    const auto payload = *qm::customRulesPasteboardData({websiteRule("copied", "b.example")});
    qm::putCustomRulesOnClipboard(
        QByteArray(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size())));
    list().performCommand(qm::ListCommand::paste);
    // The paste is done once the rules have left the clipboard and the list is inactive; the
    // compile jobs are awaited after that.
    ASSERT_TRUE(waitUntil([&] { return !qm::clipboardHasCustomRules() && !list().isActive(); }));
    ASSERT_TRUE(waitForRuleJobs());

    qm::SWProfileDatabase compiled(profileID);
    const auto rows = compiled.getProfileRulesByAction(BlockerAction::blockWebsites).value();
    // Still one compiled row, with the domains merged: the pasted domain comes ahead of the stored
    // one.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ruleID(), websitesID);
    EXPECT_EQ(rows[0].domains(), "b.example,a.example");
}

TEST_F(EditorInWindowTest, TheEditMenuReachesTheFocusedListOrTextField)
{
    detail().showCRView();
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    // A menu bar and edit menu of the test's own, validated by hand. They act on whichever widget
    // has focus.
    QMenuBar bar;
    qm::EditMenu menu(bar, nullptr);
    // With the clipboard empty, paste stays disabled while the list has focus.
    qm::clearClipboard();

    list().tableView()->setFocus();
    // Focus takes effect only in an active window, so activation is awaited before focus is
    // checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window().window()));
    ASSERT_TRUE(waitUntil([&] { return list().tableView()->hasFocus(); }));
    menu.validateItems();
    EXPECT_TRUE(menu.action(qm::EditCommand::copy)->isEnabled());
    EXPECT_FALSE(menu.action(qm::EditCommand::paste)->isEnabled());
    EXPECT_TRUE(menu.action(qm::EditCommand::remove)->isEnabled());
    menu.action(qm::EditCommand::copy)->trigger();
    // Copy from the focused list put the selected rules on the clipboard.
    EXPECT_TRUE(qm::clipboardHasCustomRules());

    // The search field answers for itself: the rules stay on the clipboard.
    list().searchField()->setText("ads");
    list().searchField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return list().searchField()->hasFocus(); }));
    list().searchField()->selectAll();
    menu.validateItems();
    EXPECT_TRUE(menu.action(qm::EditCommand::copy)->isEnabled());
    EXPECT_FALSE(menu.action(qm::EditCommand::paste)->isEnabled());
    menu.action(qm::EditCommand::copy)->trigger();
    // Copying the field's text replaced the clipboard contents, so the rules are gone from it. The
    // list itself still shows all three rules.
    EXPECT_FALSE(qm::clipboardHasCustomRules());
    EXPECT_EQ(shownRuleIDs().size(), 3u);
}

TEST_F(EditorInWindowTest, LeavingTheEmptiedSearchFieldByTabOrShiftTabEndsTheSearch)
{
    detail().showCRView();
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    auto* table = list().tableView();
    auto* field = list().searchField();
    table->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window().window()));
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));

    // The same round runs once for each key, ending at the same place so the second round starts
    // clean.
    for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        // Ctrl+F on the table moves focus into the search field.
        QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClicks(field, "older");
        // Return runs the search, which narrows the list to "older".
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] {
            return interfaceState().crSearch() &&
                   shownRuleIDs() == std::vector<std::string>{"older"};
        }));

        // Leaving a field that still holds the text keeps the results.
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_FALSE(field->hasFocus());
        EXPECT_TRUE(interfaceState().crSearch());
        EXPECT_EQ(shownRuleIDs(), std::vector<std::string>{"older"});

        // Ctrl+F selects the text, Backspace empties the field: the results
        // stay until the field is left.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Backspace);
        ASSERT_TRUE(field->text().isEmpty());
        EXPECT_EQ(shownRuleIDs(), std::vector<std::string>{"older"});

        // Leaving the now-empty field ends the search: all three rules return and the first row is
        // selected again.
        QTest::keyClick(field, key);
        EXPECT_FALSE(field->hasFocus());
        EXPECT_TRUE(waitUntil([&] {
            return !interfaceState().crSearch() &&
                   shownRuleIDs() == std::vector<std::string>{"newest", "older", "websites"} &&
                   table->selectedRow() == 0;
        })) << ::testing::PrintToString(shownRuleIDs());
        // Focus goes back to the table for the next round.
        table->setFocus();
        ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    }
}

TEST_F(EditorInWindowTest, EveryTextFieldCleansWhatIsPastedIntoIt)
{
    detail().showCRView();
    ASSERT_TRUE(showsRulesWithSelected(3, 0));
    // Each field is cleared first, so the cursor position reflects only the inserted text.
    const auto pasteInto = [](QLineEdit* field) {
        ASSERT_TRUE(waitUntil([field] { return field->isVisible(); }))
            << field->objectName().toStdString();
        field->clear();
        // U+2028, a line separator, is replaced with a space, so "a", space, "b" leaves the cursor
        // at 3.
        field->insert(QString::fromUtf8("a\u2028b"));
        EXPECT_EQ(field->text(), "a b") << field->objectName().toStdString();
        EXPECT_EQ(field->cursorPosition(), 3) << field->objectName().toStdString();
    };
    pasteInto(list().searchField());
    list().searchField()->clear();

    list().showAddView(nullptr, qm::RuleFormMode::newRule,
                       static_cast<std::int64_t>(BlockerAction::hideContent));
    auto* form = page()->findChild<qm::CRAddViewController*>();
    ASSERT_NE(form, nullptr);
    // The three text fields of the form, each checked the same way.
    for (QLineEdit* field : {form->findChild<QLineEdit*>("ruleNameTextField"),
                             form->findChild<QLineEdit*>("urlFilterTextField"),
                             form->findChild<QLineEdit*>("selectorTextField")}) {
        pasteInto(field);
    }
    // What the program puts into a field stays as it is.
    form->findChild<QLineEdit*>("ruleNameTextField")->setText(QString::fromUtf8("x\u2028y"));
    EXPECT_EQ(form->findChild<QLineEdit*>("ruleNameTextField")->text(),
              QString::fromUtf8("x\u2028y"));
}

// The page on the program's own file operations, over an empty default
// profile: the examples and website lists go through the import service.
class EditorImportsInWindowTest : public qmtest::WindowTest {
protected:
    // No rules are added before the page opens, so the default profile is empty when it loads.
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

    // A temporary folder for the files a test writes, such as the website list.
    qmtest::TempDir m_files;
};

TEST_F(EditorImportsInWindowTest, TheExamplesAreOfferedForAnEmptyDefaultProfileOutsideASearch)
{
    // The examples are offered only on the default profile.
    ASSERT_EQ(hub().selectedProfile()->blockerProfileID(), qm::BlockerProfile::kDefaultProfileID);
    ASSERT_TRUE(waitUntil([&] { return addExamplesButton().isVisible(); }));
    ASSERT_TRUE(addExamplesButton().isEnabled());

    addExamplesButton().click();
    // The button is disabled right away, before the examples arrive.
    EXPECT_FALSE(addExamplesButton().isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !list().customRules().empty(); }));
    // The list must hold exactly as many rules as the store has for the profile.
    const auto stored =
        hub().database().getCustomRulesCount(*hub().selectedProfile()->blockerProfileID());
    EXPECT_EQ(list().customRules().size(), static_cast<std::size_t>(stored));
    EXPECT_TRUE(
        waitUntil([&] { return container().crDetailViewController()->customRule() != nullptr; }));
    EXPECT_FALSE(addExamplesButton().isVisible());

    // A search that finds nothing shows the empty pane without the offer.
    list().searchField()->setText(QStringLiteral("no rule is named like this"));
    // Runs the search for the field's text; this search matches no rule.
    list().searchFieldAction();
    ASSERT_TRUE(
        waitUntil([&] { return interfaceState().crSearch() && list().customRules().empty(); }));
    EXPECT_TRUE(
        waitUntil([&] { return container().crDetailViewController()->customRule() == nullptr; }));
    EXPECT_FALSE(addExamplesButton().isVisible());

    // Another empty profile is not offered them either.
    list().searchField()->clear();
    // Ending the search and switching to a profile without rules leaves the list empty outside a
    // search, yet still without the offer.
    list().searchFieldAction();
    selectOtherProfile();
    ASSERT_TRUE(
        waitUntil([&] { return list().customRules().empty() && !interfaceState().crSearch(); }));
    EXPECT_FALSE(addExamplesButton().isVisible());
}

TEST_F(EditorImportsInWindowTest, AWebsiteListIsImportedInTheFilesOrderWithoutRepeats)
{
    const auto file = m_files.path() / "websites.txt";
    // The file mixes letter case, a full URL with path and query, a bare word and an empty line.
    std::ofstream(file) << "ONE.com\nhttps://www.Two.com/x?q=1\nword\n\nthree.org\n";
    // The scripted panels return queued answers instead of opening a dialog, and record each
    // request.
    qmtest::ScriptedFilePanels panels;
    auto& form = *container().crAddViewController();
    form.setFilePanels(&panels);
    list().showAddView(nullptr, qm::RuleFormMode::newRule,
                       static_cast<std::int64_t>(BlockerAction::blockContent));
    ASSERT_TRUE(interfaceState().crAdd());
    // The accessory's first item includes the subdomains.
    form.findChild<QComboBox*>("subdomainsPopupButton")->setCurrentIndex(0);

    // Each answer is consumed by the next import action.
    panels.answer({qm::kModalResponseOK, QString::fromStdString(file.string()), false});
    form.importWebsitesAction();
    // Host names come lowercased with a leading asterisk, because subdomains are included. The
    // bare word and the empty line are dropped and the file's order is kept.
    const std::vector<std::string> imported{"*one.com", "*www.two.com", "*three.org"};
    EXPECT_TRUE(waitUntil([&] { return form.domains() == imported; }));

    // Again with a line more: only that one is new.
    std::ofstream(file, std::ios::app) << "four.net\n";
    panels.answer({qm::kModalResponseOK, QString::fromStdString(file.string()), false});
    form.importWebsitesAction();
    // The new domain goes first, and the three already listed are not added again.
    EXPECT_TRUE(waitUntil([&] {
        return form.domains() ==
               std::vector<std::string>{"*four.net", "*one.com", "*www.two.com", "*three.org"};
    }));
    ASSERT_EQ(panels.requests().size(), 2u);
    // The open panel carried the subdomains accessory view.
    EXPECT_EQ(panels.requests().front().open.accessoryView,
              form.findChild<QWidget*>("subdomainsPanelView"));
    // Importing switched the form to specified websites.
    EXPECT_EQ(form.domainType(), qm::BlockerDomainType::specifiedWebsites);
    EXPECT_EQ(form.findChild<QComboBox*>("domainFilterPopupButton")->currentIndex(), 0);
}

// The rule form open on a profile that is not the active one, with the sidebar
// beside the page.
class FormBesideSidebarTest : public qmtest::WindowTest {
protected:
    static constexpr const char* kOtherProfileID = "otherProfile";
    static constexpr const char* kTypedName = "Typed by hand";

    // A second profile with one rule is stored before the window opens. The default profile stays
    // the active one.
    FormBesideSidebarTest()
    {
        startHub();
        storeProfile(kOtherProfileID);
        addRuleBehind();
        openWindow(&qm::makeCustomRulesPage);
        detail().showCRView();
    }

    qm::BlockerProfilePtr storeProfile(const std::string& blockerProfileID)
    {
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID(blockerProfileID);
        profile->setName(blockerProfileID);
        EXPECT_STORED(hub().dataWrapper().addBlockerProfilesDetails({profile}));
        return profile;
    }
    // A new rule of the other profile, the newest of its rules.
    qm::CustomRulePtr addRuleBehind()
    {
        // createNew gives the rule its own ID for the other profile.
        auto rule = std::make_shared<qm::CustomRule>(
            qm::CustomRule::createNew(BlockerAction::blockContent, kOtherProfileID));
        rule->setRuleName("behind");
        rule->setFilter("ads");
        EXPECT_STORED(hub().dataWrapper().addCustomRulesDetails({rule}));
        return rule;
    }

    qm::CRViewController* page() { return window().window()->findChild<qm::CRViewController*>(); }
    qm::CRListViewController& list() { return *page()->listViewController(); }
    qm::CRContainerViewController& container()
    {
        return *page()->splitViewController()->containerViewController();
    }
    qm::CRAddViewController& form() { return *container().crAddViewController(); }
    qm::ProfileViewController& sidebar() { return *window().sidebar(); }

    // Moves the sidebar's current index to that profile's row, as a user choosing it would.
    void selectInSidebar(const std::string& blockerProfileID)
    {
        auto& model = *sidebar().model();
        sidebar().tableView()->setCurrentIndex(model.index(model.rowOf(blockerProfileID)));
    }
    // Empty unless exactly one row is selected and that row maps to a profile with an ID.
    std::string sidebarSelectedID()
    {
        const auto rows = sidebar().tableView()->selectionModel()->selectedRows();
        const auto profile = rows.size() == 1
                                 ? sidebar().model()->blockerProfileForRow(rows.front().row())
                                 : nullptr;
        return profile ? profile->blockerProfileID().value_or("") : std::string();
    }
    std::string hubSelectedID() { return hub().selectedProfile()->blockerProfileID().value_or(""); }
    // The list has loaded the rule, newest, behind the form or not.
    bool listShows(const qm::CustomRulePtr& rule)
    {
        return !list().customRules().empty() &&
               list().customRules().front()->ruleID() == rule->ruleID();
    }

    // The sidebar and the list both on the other profile, a rule shown.
    bool showsOtherProfile()
    {
        return sidebarSelectedID() == kOtherProfileID && hubSelectedID() == kOtherProfileID &&
               !list().customRules().empty() &&
               list().customRules().front()->blockerProfileID() == kOtherProfileID &&
               list().tableView()->selectedRow() != -1 &&
               container().crDetailViewController()->customRule() != nullptr;
    }

    // Selects the other profile and waits until sidebar, hub and list agree. It then opens the
    // form, either editing the shown rule or adding a content rule, and types a name over any
    // existing text.
    void openFormOnOtherProfile(bool editing)
    {
        selectInSidebar(kOtherProfileID);
        ASSERT_TRUE(waitUntil([&] { return showsOtherProfile(); }));
        auto& pane = *container().crDetailViewController();
        if (editing) {
            pane.editCustomRule();
        } else {
            pane.addCustomRule(BlockerAction::blockContent);
        }
        ASSERT_TRUE(waitUntil([&] { return interfaceState().crAdd() && form().isVisible(); }));
        auto* name = form().findChild<QLineEdit*>("ruleNameTextField");
        name->selectAll();
        QTest::keyClicks(name, QString::fromLatin1(kTypedName));
    }
    // True only while the add form stays open over the hidden detail with the typed name intact.
    bool formKeepsItsText()
    {
        return interfaceState().crAdd() && list().detailHidden() && form().isVisible() &&
               form().findChild<QLineEdit*>("ruleNameTextField")->text() ==
                   QLatin1String(kTypedName);
    }

    // What the hub posts after the toolbar extension changed the shared record.
    static void postToolbarChange(platform::PlistDictionary extensionInfo)
    {
        auto& center = platform::defaultCenter();
        // The shared record update is posted before the extension update that carries the
        // toolbar's command.
        center.post(std::string(qm::notifications::kSharedDataUpdate));
        center.post(std::string(qm::notifications::kExtensionUpdate), nullptr, extensionInfo);
    }

    std::atomic<std::int64_t> m_seconds = 1'700'000'000;
    platform::ScopedClockOverride m_clock{[this] { return static_cast<double>(++m_seconds); }};
};

TEST_F(FormBesideSidebarTest, UpdatesFromOutsideLeaveTheFormOnItsProfileUntilItCloses)
{
    const std::string activeID = hub().sharedData().activeProfileID();
    ASSERT_EQ(activeID, qm::BlockerProfile::kDefaultProfileID);
    using Post = std::function<void(const qm::CustomRulePtr& behind)>;
    const auto toolbar = [](platform::PlistDictionary extensionInfo) -> Post {
        return [extensionInfo](const qm::CustomRulePtr&) { postToolbarChange(extensionInfo); };
    };
    // Numbers the profiles that the sync and import cases store, so every round stores a new ID.
    int made = 0;
    const struct {
        const char* name;
        Post post;
        // The sidebar shows the active profile once the form is closed.
        bool activeAfterwards;
    } updates[] = {
        {"toolbar, select", toolbar({{"select", true}}), true},
        {"toolbar, no select", toolbar({{"select", false}}), true},
        {"toolbar, blockwebsite", toolbar({{"command", "blockwebsite"}}), true},
        {"sync adds a profile",
         [&](const qm::CustomRulePtr& behind) {
             const auto added = storeProfile("synced" + std::to_string(made++));
             platform::defaultCenter().post(
                 std::string(qm::notifications::kSyncChanges), nullptr,
                 qm::SWCloudSync{.addedBlockerProfiles = {added}, .addedCustomRules = {behind}}
                     .userInfo());
         },
         false},
        {"import of a profile",
         [&](const qm::CustomRulePtr&) {
             const auto imported = storeProfile("imported" + std::to_string(made++));
             platform::defaultCenter().post(
                 std::string(qm::notifications::kDataImported), nullptr,
                 qm::DataImportedInfo{imported, {}, qm::DataImportedInfo::kProfileFile}.userInfo());
         },
         false},
    };
    // Every update is tried with the form adding a new rule and again with it editing one.
    for (const bool editing : {false, true}) {
        for (const auto& update : updates) {
            SCOPED_TRACE(std::string(update.name) + (editing ? ", editing" : ", adding"));
            openFormOnOtherProfile(editing);
            // A rule stored behind the open form. The list showing it proves the update reloaded
            // the list.
            const auto behind = addRuleBehind();
            update.post(behind);
            EXPECT_TRUE(waitUntil([&] { return listShows(behind); })) << "the list reloaded";

            // The reload left the form, its text and the other profile's selection alone.
            EXPECT_TRUE(formKeepsItsText());
            EXPECT_EQ(sidebarSelectedID(), kOtherProfileID);
            EXPECT_EQ(hubSelectedID(), kOtherProfileID);

            // Cancelling lets any held-back change take effect.
            form().findChild<QPushButton*>("cancelButton")->click();
            // Toolbar changes move to the active profile, which has no rules here, once the form
            // closes. Sync and import leave the other profile selected.
            if (update.activeAfterwards) {
                EXPECT_TRUE(waitUntil([&] {
                    return !interfaceState().crAdd() && sidebarSelectedID() == activeID &&
                           hubSelectedID() == activeID && list().customRules().empty();
                }));
            } else {
                EXPECT_TRUE(
                    waitUntil([&] { return !interfaceState().crAdd() && showsOtherProfile(); }));
            }
            EXPECT_FALSE(form().isVisible());
        }
    }
}

TEST_F(FormBesideSidebarTest, AHeldBackToolbarChangeFollowsASaveButNotAProfileChosenMeanwhile)
{
    const std::string activeID = hub().sharedData().activeProfileID();
    // The third profile is announced through a sync notification so the sidebar lists it.
    const auto third = storeProfile("thirdProfile");
    platform::defaultCenter().post(std::string(qm::notifications::kSyncChanges), nullptr,
                                   qm::SWCloudSync{.addedBlockerProfiles = {third}}.userInfo());
    ASSERT_GE(sidebar().model()->rowOf("thirdProfile"), 0);

    const struct {
        const char* name;
        std::function<void()> close;
        std::string shownAfterwards;
        // How many rules the closing stores in the other profile: 1 for a save, 0 otherwise.
        std::int64_t saved;
    } closings[] = {
        {"another profile chosen", [&] { selectInSidebar("thirdProfile"); }, "thirdProfile", 0},
        {"saved",
         [&] {
             QTest::keyClicks(form().findChild<QLineEdit*>("urlFilterTextField"),
                              QStringLiteral("ads.example"));
             auto* create = form().findChild<QPushButton*>("createButton");
             ASSERT_TRUE(create->isEnabled());
             create->click();
         },
         activeID, 1},
    };
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.name);
        openFormOnOtherProfile(false);
        const auto behind = addRuleBehind();
        // Held back while the form is open: the selection stays on the other profile.
        postToolbarChange({{"select", true}});
        ASSERT_TRUE(waitUntil([&] { return listShows(behind); }));
        EXPECT_TRUE(formKeepsItsText());
        EXPECT_EQ(sidebarSelectedID(), kOtherProfileID);
        // Counted before closing so the save can be checked as exactly one new rule.
        const auto rulesBefore = hub().database().getCustomRulesCount(kOtherProfileID);

        // Choosing another profile drops the held-back change, while a save lets it move the
        // sidebar to the active profile.
        closing.close();
        EXPECT_TRUE(waitUntil([&] {
            return !interfaceState().crAdd() && sidebarSelectedID() == closing.shownAfterwards &&
                   hubSelectedID() == closing.shownAfterwards;
        }));
        // Draining the main queue after the wait shows that no late handling moves the selection
        // again.
        ASSERT_TRUE(waitForMainQueue());
        EXPECT_EQ(sidebarSelectedID(), closing.shownAfterwards) << "and stays there";
        EXPECT_EQ(hub().database().getCustomRulesCount(kOtherProfileID),
                  rulesBefore + closing.saved);
    }
}

} // namespace
