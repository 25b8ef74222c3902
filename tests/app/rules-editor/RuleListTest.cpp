/*
 * Tests the custom-rule list page of the rules editor through its Qt widgets and through
 * notifications posted on the platform default centre. Each test fills the stores with addRules or
 * addNumberedRules, shows the page, then selects rows, runs searches or posts sync, profile,
 * import and extension notifications, calling settle() before it checks the list, the detail pane,
 * the hub flags and the remembered rule. Posted records notification names under a mutex, and
 * post() sends a notification without a sender. RuleListBehindFormTest opens the rule form with
 * typed text, so tests can check whether changes made behind the form keep it or cancel it.
 */
#include "EditorTestSupport.h"
#include "app/controls/CustomSearchField.h"
#include "app/core/AppNotifications.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/SyncService.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/EditorNotifications.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/SelectionMemory.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using Strings = std::vector<std::string>;

// Records the notifications of the names on the default centre.
class Posted {
public:
    // Adds one observer per name, each appending the name of every notification it receives; the
    // observation handles are kept in m_observations for the life of the object, and each callback
    // captures this.
    explicit Posted(const Strings& names)
    {
        for (const auto& name : names) {
            m_observations.push_back(platform::defaultCenter().addObserver(
                name, nullptr, [this](const platform::Notification& notification) {
                    // The lock lets names() copy the vector while a post delivered on another
                    // thread appends to it.
                    std::lock_guard lock(m_mutex);
                    m_names.push_back(notification.name);
                }));
        }
    }
    // Returns a copy taken under the lock, so the caller gets a snapshot that later posts do not
    // change.
    Strings names() const
    {
        std::lock_guard lock(m_mutex);
        return m_names;
    }

private:
    // Mutable so that the const names() can still lock it.
    mutable std::mutex m_mutex;
    Strings m_names;
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

// The user info is taken by value and moved into the post; the default is an empty dictionary.
void post(std::string_view name, platform::PlistDictionary userInfo = {})
{
    platform::defaultCenter().post(std::string(name), nullptr, std::move(userInfo));
}

class RuleListTest : public qmtest::EditorTest {
protected:
    // Walks from the page through the split view and the container to the detail controller and
    // dereferences the result, so it is only usable once the page has been built by showPage.
    qm::CRDetailViewController& pane()
    {
        return *m_page->splitViewController()->containerViewController()->crDetailViewController();
    }
    // The rule the detail pane shows; "" for none.
    std::string shownDetail()
    {
        const auto& rule = pane().customRule();
        // A shown rule whose identifier is empty also gives "", the same as no rule at all.
        return rule ? rule->ruleID().value_or("") : "";
    }
    void search(const QString& text)
    {
        // setText only fills the field; searchFieldAction is what runs the search, and settle
        // follows before any check.
        list().searchField()->setText(text);
        list().searchFieldAction();
        settle();
    }
    // Zero means the table is scrolled to the top, and any larger value means it has scrolled
    // down.
    int scrollValue() { return list().tableView()->verticalScrollBar()->value(); }
    // The remembered rule as saved in the state file.
    std::string savedRememberedRuleID()
    {
        const auto saved = qm::AppState::open(qm::AppState::stateFilePath());
        return qm::rememberedRuleID(*saved, kProfileID).value_or("<none>");
    }
};

TEST_F(RuleListTest, AProfileWithoutRulesShowsTheEmptyState)
{
    // Only the other profile gets rules, so the shown profile has none and the page must offer the
    // empty state with no search and no context menu.
    addNumberedRules(kOtherProfileID, 2);
    showPage();

    EXPECT_TRUE(list().customRules().empty());
    EXPECT_TRUE(list().messageLabel()->isVisible());
    EXPECT_EQ(list().messageLabel()->text(), "No Custom Rules");
    EXPECT_FALSE(list().searchField()->isEnabled());
    EXPECT_EQ(list().tableView()->contextMenu(), nullptr);
    EXPECT_EQ(pane().customRule(), nullptr);
    EXPECT_TRUE(pane().messageLabel()->isVisible());
    EXPECT_EQ(pane().messageLabel()->text(), "Add a new custom rule using the + button below");
    EXPECT_FALSE(m_hub->crSearch());
}

TEST_F(RuleListTest, TheFirstDisplaySelectsTheNewestRuleAndAReturnTheRemembered)
{
    addNumberedRules(kProfileID, 30);
    // r5 is saved as remembered before the first display; the expectations below show that the
    // first display selects the newest rule without overwriting that saved value.
    qm::rememberRuleID(m_stores.appState(), kProfileID, "r5", true);
    showPage();

    EXPECT_EQ(shownRuleIDs().front(), "r0");
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(list().selectedIndex(), 0);
    EXPECT_EQ(shownDetail(), "r0");
    EXPECT_EQ(rememberedRuleID(), "r0") << "in memory";
    EXPECT_EQ(savedRememberedRuleID(), "r5") << "not saved";

    // A user selection past row 0 updates both the memory and the saved state file.
    list().tableView()->selectRow(20);
    EXPECT_EQ(rememberedRuleID(), "r20");
    EXPECT_EQ(savedRememberedRuleID(), "r20");
    EXPECT_EQ(shownDetail(), "r20");

    list().tableView()->scrollToTop();
    list().tableView()->selectRow(3);
    list().tableView()->selectRow(20);
    // Hiding the page, clearing the selection and scrolling to the top, then showing it again,
    // checks that a return reselects row 20 from memory yet leaves the scroll value at 0.
    m_page->hide();
    list().tableView()->selectionModel()->clearSelection();
    list().tableView()->scrollToTop();
    m_page->show();
    EXPECT_EQ(selectedRow(), 20);
    EXPECT_EQ(shownDetail(), "r20");
    EXPECT_EQ(scrollValue(), 0) << "a return does not scroll";
}

TEST_F(RuleListTest, OnlySelectionsPastTheFirstRowOutsideASearchAreRemembered)
{
    addNumberedRules(kProfileID, 4);
    showPage();
    list().tableView()->selectRow(2);
    // Selecting row 0 after row 2 leaves r2 remembered, which separates "not remembered" from
    // "never selected".
    list().tableView()->selectRow(0);
    EXPECT_EQ(rememberedRuleID(), "r2") << "row 0 is never remembered";

    // The text is set without searchFieldAction, so no search has run; the typed text alone is
    // enough to stop remembering, while the detail pane still follows the selection.
    list().searchField()->setText("Rule");
    list().tableView()->selectRow(3);
    EXPECT_EQ(rememberedRuleID(), "r2") << "not while a search text is typed";
    EXPECT_EQ(shownDetail(), "r3");
}

TEST_F(RuleListTest, ARememberedRuleThatVanishedGivesTheFirstRow)
{
    addNumberedRules(kProfileID, 3);
    showPage();
    list().tableView()->selectRow(2);
    m_page->hide();
    // The rule is removed from the store and the sync notification posted while the page is
    // hidden, so the reload has to be picked up when the page is shown again.
    EXPECT_STORED(m_stores.wrapper().removeCustomRulesDetails({"r2"}));
    post(qm::notifications::kSyncChanges,
         qm::SWCloudSync{.deletedCustomRuleIDs = {"r2"}}.userInfo());
    settle();
    m_page->show();
    // With r2 gone, the remembered rule cannot be found, and the expectations show the list
    // falling back to row 0.
    EXPECT_EQ(shownRuleIDs(), (Strings{"r0", "r1"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(shownDetail(), "r0");
}

TEST_F(RuleListTest, ASearchWithoutMatchesShowsNoResultsAndNeverAnotherProfilesRules)
{
    addRules(kProfileID, {{"mine", "Mine", BlockerAction::blockContent, "tracker.js"}});
    addRules(kOtherProfileID, {{"theirs", "Theirs", BlockerAction::blockContent, "ads.js"}});
    showPage();

    // "ads.js" only matches the other profile's rule, so the shown profile has no match and the
    // list reports no results rather than showing a foreign rule.
    search("ads.js");
    EXPECT_TRUE(m_hub->crSearch());
    EXPECT_TRUE(list().customRules().empty());
    EXPECT_TRUE(list().messageLabel()->isVisible());
    EXPECT_EQ(list().messageLabel()->text(), "No Results");
    EXPECT_EQ(pane().customRule(), nullptr);
    EXPECT_EQ(pane().messageLabel()->text(), "") << "no invitation during a search";

    // A search that matches selects its first row and shows it in the pane.
    search("tracker.js");
    EXPECT_EQ(shownRuleIDs(), (Strings{"mine"}));
    EXPECT_FALSE(list().messageLabel()->isVisible());
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(shownDetail(), "mine");
}

TEST_F(RuleListTest, AnEmptySearchKeepsTheRowsAndLeavingTheClearedFieldBringsThemAllBack)
{
    addRules(kProfileID, {{"r0", "Newest", BlockerAction::hideContent},
                          {"r1", "Block", BlockerAction::blockContent, "tracker.js"},
                          {"r2", "Oldest", BlockerAction::blockContent, "tracker.js"}});
    showPage();
    list().tableView()->selectRow(2);

    // Whitespace still counts as a search, since crSearch turns true, but it filters nothing out.
    search("   ");
    EXPECT_TRUE(m_hub->crSearch());
    EXPECT_EQ(shownRuleIDs(), (Strings{"r0", "r1", "r2"}));

    search("tracker.js");
    EXPECT_EQ(shownRuleIDs(), (Strings{"r1", "r2"}));
    // Focus is first given to the field by mouse, then moved to the table by Tab; the field still
    // holds text, so the filtered rows stay.
    list().searchField()->setFocus(Qt::MouseFocusReason);
    list().tableView()->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_EQ(shownRuleIDs(), (Strings{"r1", "r2"})) << "Tab from the text keeps the results";
    EXPECT_TRUE(m_hub->crSearch());

    // Clearing the field and then leaving it by mouse ends the search; the expectations show the
    // newest rule selected and remembered in place of the r2 chosen earlier.
    list().searchField()->setFocus(Qt::MouseFocusReason);
    list().searchField()->clear();
    list().tableView()->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_FALSE(m_hub->crSearch());
    EXPECT_EQ(shownRuleIDs(), (Strings{"r0", "r1", "r2"}));
    EXPECT_EQ(selectedRow(), 0) << "the newest rule";
    EXPECT_EQ(rememberedRuleID(), "r0");
}

TEST_F(RuleListTest, TheClearButtonAndEscapeEmptyTheFieldAndLeavingItBringsEveryRuleBack)
{
    addRules(kProfileID, {{"r0", "Newest", BlockerAction::hideContent},
                          {"r1", "Block", BlockerAction::blockContent, "tracker.js"}});
    showPage();
    // The window must be active so that focus and the Escape key actually reach the search field.
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    auto* field = list().searchField();
    const std::function<void()> clearings[] = {
        [field] {
            // Qt's line edit gives its clear-button action this object name when a clear button is
            // enabled; triggering it stands in for a click.
            auto* button = field->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
            ASSERT_NE(button, nullptr);
            button->trigger();
        },
        [field] { QTest::keyClick(field, Qt::Key_Escape); },
    };
    // Each clearing runs the same round: search, clear while focused, check that the filtered rows
    // stay, then leave the field and check that every row comes back.
    for (const auto& clear : clearings) {
        field->setFocus(Qt::MouseFocusReason);
        search("tracker.js");
        ASSERT_EQ(shownRuleIDs(), (Strings{"r1"}));
        ASSERT_TRUE(field->hasFocus());

        clear();
        settle();
        EXPECT_TRUE(field->text().isEmpty());
        // Clearing alone keeps the focus, the search flag and the filtered row "r1"; only the
        // focus change at the end of the round restores "r0" and "r1".
        EXPECT_TRUE(field->hasFocus()) << "a cancel does not end the editing";
        EXPECT_TRUE(m_hub->crSearch());
        EXPECT_EQ(shownRuleIDs(), (Strings{"r1"}));

        list().tableView()->setFocus(Qt::MouseFocusReason);
        settle();
        EXPECT_FALSE(m_hub->crSearch());
        EXPECT_EQ(shownRuleIDs(), (Strings{"r0", "r1"}));
        EXPECT_EQ(selectedRow(), 0);
    }
}

TEST_F(RuleListTest, SyncChangesReloadOnlyWhenTheyTouchTheShownProfile)
{
    addNumberedRules(kProfileID, 30);
    showPage();
    list().tableView()->selectRow(25);
    list().tableView()->scrollToTop();
    // The database use count is taken after the first load, so any further increase means the list
    // read the store again.
    const int uses = m_hub->databaseUses();

    auto elsewhere = addRules(kOtherProfileID, {{"x", "Elsewhere"}});
    // This sync adds a rule to the other profile and deletes an identifier the shown profile does
    // not have, so it should not touch the list.
    post(qm::notifications::kSyncChanges,
         qm::SWCloudSync{.addedCustomRules = elsewhere, .deletedCustomRuleIDs = {"gone"}}
             .userInfo());
    settle();
    EXPECT_EQ(m_hub->databaseUses(), uses) << "no store read";

    // A rule added to the shown profile does cause a reload.
    auto added = addRules(kProfileID, {{"new", "New"}});
    post(qm::notifications::kSyncChanges, qm::SWCloudSync{.addedCustomRules = added}.userInfo());
    settle();
    EXPECT_GT(m_hub->databaseUses(), uses);
    EXPECT_EQ(shownRuleIDs().front(), "new");
    // Worked number: r25 sat at row 25; "new" is inserted at row 0 and pushes it to row 26, where
    // the remembered rule is selected again and scrolled into view.
    EXPECT_EQ(selectedRow(), 26) << "the remembered rule";
    EXPECT_EQ(shownDetail(), "r25");
    EXPECT_GT(scrollValue(), 0) << "scrolled to it";
}

TEST_F(RuleListTest, AProfileChangeOrAnImportShowsTheNewestRuleOfTheSelectedProfile)
{
    addNumberedRules(kProfileID, 3);
    addNumberedRules(kOtherProfileID, 2, "o");
    showPage();
    list().tableView()->selectRow(2);
    // The search is left active so the profile change can be shown to end it and empty the field.
    search("Rule");

    m_hub->setSelectedProfile(m_otherProfile);
    post(qm::notifications::kProfileChanged);
    settle();
    EXPECT_EQ(shownRuleIDs(), (Strings{"o0", "o1"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_FALSE(m_hub->crSearch());
    EXPECT_TRUE(list().searchField()->text().isEmpty());
    // The newest rule of the newly selected profile is remembered under that profile's own
    // identifier.
    EXPECT_EQ(rememberedRuleID(kOtherProfileID), "o0");

    m_hub->setSelectedProfile(m_profile);
    // The shown profile is switched back silently, with no profile-change post, so the import
    // notification is what causes the reload.
    addRules(kProfileID, {{"imported", "Imported"}});
    // The import posts from its own queue.
    m_workQueue.async([] { post(qm::notifications::kDataImported); });
    settle();
    // The imported rule is newest, so it heads the list and becomes both the selection and the
    // detail.
    EXPECT_EQ(shownRuleIDs(), (Strings{"imported", "r0", "r1", "r2"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(shownDetail(), "imported");
}

// The store is held by another connection, so that the rules cannot be read:
// the list is never taken for a profile without rules. The profile's own rows
// stay; another profile's rows are not shown, nor offered as empty.
TEST_F(RuleListTest, RulesThatCannotBeReadAreToldAndNeverShownAsNoRules)
{
    addNumberedRules(kProfileID, 2);
    addNumberedRules(kOtherProfileID, 1, "o");
    showPage();
    ASSERT_EQ(shownRuleIDs(), (Strings{"r0", "r1"}));
    // A nullptr listMessage marks a case where the list label must stay hidden because the
    // profile's rows are still on screen.
    const struct {
        const char* name;
        qm::BlockerProfilePtr profile;
        Strings shown;
        const char* listMessage;
    } cases[] = {
        {"the shown profile again", m_profile, {"r0", "r1"}, nullptr},
        {"another profile", m_otherProfile, {}, "The rules could not be read."},
    };
    for (const auto& c : cases) {
        // Counting the alerts before each case lets the check require exactly one new alert per
        // failed read.
        const auto alertsBefore = m_hub->alerts().size();
        m_hub->setSelectedProfile(c.profile);
        {
            // The exclusive lock lives only inside this block, so the post and settle run while
            // the store cannot be read, and the release at the end of the block lets the later
            // reload succeed.
            const qmtest::ScopedStoreLock lock(m_stores.data().path(),
                                               qmtest::StoreLock::exclusive);
            ASSERT_TRUE(lock.held());
            post(qm::notifications::kProfileChanged);
            settle();
        }
        EXPECT_EQ(shownRuleIDs(), c.shown) << c.name;
        ASSERT_EQ(m_hub->alerts().size(), alertsBefore + 1) << c.name;
        EXPECT_EQ(m_hub->alerts().back().messageText, "The rules could not be read.") << c.name;
        // The list is not left busy after the failed read, and the table stays enabled.
        EXPECT_FALSE(list().isActive()) << c.name;
        EXPECT_TRUE(list().tableView()->isEnabled()) << c.name;
        if (c.listMessage) {
            EXPECT_TRUE(list().messageLabel()->isVisible()) << c.name;
            EXPECT_EQ(list().messageLabel()->text(), c.listMessage) << c.name;
            EXPECT_EQ(pane().messageLabel()->text(), "The rules could not be read.") << c.name;
            // The add-examples button is hidden, so an unreadable store is never offered as an
            // empty profile.
            EXPECT_FALSE(pane().addExamplesButton()->isVisible()) << c.name;
        } else {
            EXPECT_FALSE(list().messageLabel()->isVisible()) << c.name;
        }
    }

    // Once the store reads again, the rows come back.
    post(qm::notifications::kProfileChanged);
    settle();
    // The last case left the other profile selected, so the reload after the lock is released
    // shows its single rule, o0.
    EXPECT_EQ(shownRuleIDs(), (Strings{"o0"}));
    EXPECT_FALSE(list().messageLabel()->isVisible());
    EXPECT_EQ(shownDetail(), "o0");
}

TEST_F(RuleListTest, AQuickProfileChangeShowsOnlyTheLastProfile)
{
    addNumberedRules(kProfileID, 3);
    addNumberedRules(kOtherProfileID, 2, "o");
    showPage();
    std::vector<Strings> shown;
    // Records the rows at every model reset, so the test can count the reloads and see what each
    // one showed.
    QObject::connect(list().model(), &QAbstractItemModel::modelReset, list().model(),
                     [&] { shown.push_back(shownRuleIDs()); });

    m_hub->setSelectedProfile(m_otherProfile);
    // Both changes are posted before any settle, so the first one is still pending when the second
    // arrives; only one reset, for the last profile, is expected.
    post(qm::notifications::kProfileChanged);
    m_hub->setSelectedProfile(m_profile);
    post(qm::notifications::kProfileChanged);
    settle();
    EXPECT_EQ(shown, (std::vector<Strings>{{"r0", "r1", "r2"}}));
}

TEST_F(RuleListTest, ABlockWebsiteUpdateSelectsTheWebsiteRuleAndScrollsToIt)
{
    std::vector<qmtest::RuleSpec> specs;
    for (int index = 0; index < 30; ++index) {
        specs.push_back({"r" + std::to_string(index), "Rule"});
    }
    // Every rule is named "Rule", so the search below matches all of them; only r27 gets the
    // block-websites action.
    specs[27].action = BlockerAction::blockWebsites;
    addRules(kProfileID, specs);
    showPage();
    search("Rule");
    // The add flag is set so the update can be shown to end the form as well as the search.
    m_hub->setCrAdd(true);

    post(qm::notifications::kExtensionUpdate, {{"command", "blockwebsite"}});
    settle();
    EXPECT_FALSE(m_hub->crSearch());
    EXPECT_FALSE(m_hub->crAdd());
    // Row 27 is well below the first screen of the table, which is why the scroll value must rise
    // above 0.
    EXPECT_EQ(selectedRow(), 27);
    EXPECT_EQ(shownDetail(), "r27");
    EXPECT_GT(scrollValue(), 0);
    EXPECT_EQ(rememberedRuleID(), "r27");

    // A plain select request goes back to row 0 and scrolls back to the top.
    post(qm::notifications::kExtensionUpdate, {{"select", true}});
    settle();
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(scrollValue(), 0);
}

// The rule form, open in add mode or on the rule of the row, with text typed
// into its name field.
class RuleListBehindFormTest : public RuleListTest {
protected:
    // This text is typed into the form's name field, so formShown can tell that the form was
    // neither reset nor reopened.
    static constexpr const char* kTyped = "Typed by hand";

    // The identifier of the edited rule; none in add mode.
    std::optional<std::string> openForm(bool editing, int row = 1)
    {
        // Editing selects the given row, row 1 by default, and edits its rule; otherwise the form
        // opens in add mode with the block-content action. selectAll followed by keyClicks
        // replaces whatever name the form held.
        std::optional<std::string> edited;
        if (editing) {
            list().tableView()->selectRow(row);
            edited = list().customRuleForSelectedRow()->ruleID();
            pane().editCustomRule();
        } else {
            pane().addCustomRule(BlockerAction::blockContent);
        }
        settle();
        EXPECT_TRUE(m_hub->crAdd());
        auto* name = formChild<QLineEdit>("ruleNameTextField");
        name->selectAll();
        QTest::keyClicks(name, QString::fromLatin1(kTyped));
        return edited;
    }
    bool formShown()
    {
        // Comparing the name text is what shows that the form kept its contents, not just that
        // some form is open.
        return m_hub->crAdd() && list().detailHidden() && form().isVisible() &&
               formChild<QLineEdit>("ruleNameTextField")->text() == QLatin1String(kTyped);
    }
    void cancelForm()
    {
        formChild<QPushButton>("cancelButton")->click();
        settle();
    }
    // What holds once the form is closed: the table usable, a row selected
    // whenever there are rows, and the pane showing it.
    void expectListOpenAgain()
    {
        // The ASSERTs below end this helper early when there are no rows or no selection, since
        // the checks that follow them need a selected rule.
        EXPECT_FALSE(m_hub->crAdd());
        EXPECT_FALSE(list().detailHidden());
        EXPECT_FALSE(form().isVisible());
        EXPECT_TRUE(list().tableView()->isEnabled());
        EXPECT_FALSE(list().tableView()->allowsEmptySelection());
        ASSERT_FALSE(list().customRules().empty());
        ASSERT_NE(selectedRow(), -1);
        EXPECT_EQ(shownDetail(), list().customRuleForSelectedRow()->ruleID());
        EXPECT_TRUE(list().searchField()->isEnabled());
    }
};

TEST_F(RuleListBehindFormTest, TheOpenFormKeepsItsTextWhileTheRowsBehindItChange)
{
    addRules(kProfileID, {{"r1", "One"}, {"r2", "Two"}});
    showPage();
    using Post = std::function<void(const qm::CustomRulePtr& added)>;
    // Builds a Post that ignores the added rule and posts an extension update carrying the given
    // user info.
    const auto extensionUpdate = [](platform::PlistDictionary info) -> Post {
        return
            [info](const qm::CustomRulePtr&) { post(qm::notifications::kExtensionUpdate, info); };
    };
    const struct {
        const char* name;
        Post post;
    } changes[] = {
        {"sync",
         [](const qm::CustomRulePtr& added) {
             post(qm::notifications::kSyncChanges,
                  qm::SWCloudSync{.addedCustomRules = {added}}.userInfo());
         }},
        {"blockwebsite", extensionUpdate({{"command", "blockwebsite"}})},
        {"securewebsite", extensionUpdate({{"command", "securewebsite"}})},
        {"whitelistwebsite", extensionUpdate({{"command", "whitelistwebsite"}})},
        {"visual", extensionUpdate({{"command", "visual"}})},
        {"select", extensionUpdate({{"select", true}})},
        {"no select", extensionUpdate({{"select", false}})},
        {"import", [](const qm::CustomRulePtr&) { post(qm::notifications::kDataImported); }},
    };
    // The counter gives every round its own rule identifier, new0, new1 and so on, across all 16
    // rounds of 2 modes times 8 changes.
    int made = 0;
    for (const bool editing : {false, true}) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(change.name) + (editing ? ", editing" : ", adding"));
            const auto edited = openForm(editing);
            // The new rule is added behind the open form, so each change notification reaches the
            // list while the form is still showing.
            const auto behind = addRules(kProfileID, {{"new" + std::to_string(made++), "New"}});
            change.post(behind.front());
            settle();

            EXPECT_TRUE(formShown());
            // The newest rule heads the rows even though the table itself stays disabled behind
            // the form.
            EXPECT_EQ(shownRuleIDs().front(), behind.front()->ruleID()) << "the rows follow";
            EXPECT_FALSE(list().tableView()->isEnabled());
            EXPECT_FALSE(list().searchField()->isEnabled());
            if (edited) {
                ASSERT_NE(selectedRow(), -1);
                EXPECT_EQ(list().customRuleForSelectedRow()->ruleID(), edited)
                    << "the edited rule stays selected";
            }

            // Cancelling through the form's own button must give back a usable table, with the
            // edited rule still selected when there was one.
            cancelForm();
            expectListOpenAgain();
            if (edited) {
                EXPECT_EQ(list().customRuleForSelectedRow()->ruleID(), edited);
            }
        }
    }
    EXPECT_EQ(m_hub->dataWrapperUses(), 0) << "nothing saved";
}

TEST_F(RuleListBehindFormTest, AFormTheRowsNoLongerFitIsCancelled)
{
    addRules(kProfileID, {{"r1", "One"}, {"r2", "Two"}});
    addRules(kOtherProfileID, {{"o1", "Other"}});
    showPage();

    // Another profile is selected behind the form.
    openForm(false);
    // The profile changes while the add form is open; the expectations show the form cancelled and
    // the other profile's row shown and selected.
    m_hub->setSelectedProfile(m_otherProfile);
    post(qm::notifications::kProfileChanged);
    settle();
    EXPECT_EQ(shownRuleIDs(), Strings{"o1"});
    expectListOpenAgain();

    // The edited rule is deleted behind the form.
    m_hub->setSelectedProfile(m_profile);
    post(qm::notifications::kProfileChanged);
    settle();
    const auto edited = openForm(true);
    // The first spec given to addRules is shown first, so row 1 holds r2.
    ASSERT_EQ(edited, "r2");
    // Deleting the edited rule from the store and posting the sync is what makes the edit form no
    // longer fit the rows.
    EXPECT_STORED(m_stores.wrapper().removeCustomRulesDetails({"r2"}));
    post(qm::notifications::kSyncChanges,
         qm::SWCloudSync{.deletedCustomRuleIDs = {"r2"}}.userInfo());
    settle();
    EXPECT_EQ(shownRuleIDs(), Strings{"r1"});
    expectListOpenAgain();
    EXPECT_EQ(m_hub->dataWrapperUses(), 0) << "nothing saved";
}

TEST_F(RuleListTest, TheListIsBusyWhileItLoadsAndTellsTheSidebarOnlyForLongLoads)
{
    addNumberedRules(kProfileID, 3);
    const Posted posted({std::string(qm::notifications::kCrBeginProgress),
                         std::string(qm::notifications::kCrEndProgress)});
    // With this load progress option, the first display posts both a begin and an end on its own;
    // the list is idle again afterwards.
    showPage({.loadProgress = 2});
    EXPECT_EQ(posted.names(), (Strings{"crBeginProgress", "crEndProgress"}));
    EXPECT_FALSE(m_hub->crListActive());
    EXPECT_FALSE(list().isActive());

    // beginProgress(false) marks the list busy and disables its controls, but the expectations
    // show it posts no crBeginProgress.
    list().beginProgress(false);
    EXPECT_TRUE(list().isActive());
    EXPECT_TRUE(m_hub->appActive());
    EXPECT_FALSE(list().tableView()->isEnabled());
    EXPECT_FALSE(list().searchField()->isEnabled());
    list().endProgress();
    EXPECT_FALSE(m_hub->appActive());
    EXPECT_TRUE(list().tableView()->isEnabled());
    EXPECT_TRUE(list().searchField()->isEnabled());
    // The end is posted even after a begin that posted nothing, so the recorded names grow from
    // two to three with one extra crEndProgress.
    EXPECT_EQ(posted.names(), (Strings{"crBeginProgress", "crEndProgress", "crEndProgress"}));
}

TEST_F(RuleListTest, TheSidebarsWorkAndTheFormKeepTheirOwnBusyFlags)
{
    addNumberedRules(kProfileID, 2);
    showPage();

    // The sidebar's busy flag combined with a begin-progress post disables the table and the
    // search field.
    m_hub->setSidebarActive(true);
    post(qm::notifications::kBeginProgress);
    EXPECT_FALSE(list().tableView()->isEnabled());
    EXPECT_FALSE(list().searchField()->isEnabled());
    // Showing a rule while the sidebar is busy must not clear the app's busy flag.
    list().showDetailView(list().customRules().front(), false);
    EXPECT_TRUE(m_hub->appActive()) << "showing a rule leaves the sidebar busy";
    m_hub->setSidebarActive(false);
    post(qm::notifications::kEndProgress);
    EXPECT_TRUE(list().tableView()->isEnabled());
    EXPECT_FALSE(m_hub->appActive());

    // Opening the add form marks the app busy, hides the detail, disables the table and the search
    // field, and leaves no row selected.
    list().showAddView(nullptr, qm::RuleFormMode::newRule,
                       qm::rawValue(BlockerAction::hideContent));
    EXPECT_TRUE(m_hub->crAdd());
    EXPECT_TRUE(m_hub->appActive());
    EXPECT_TRUE(list().detailHidden());
    EXPECT_FALSE(list().tableView()->isEnabled());
    EXPECT_FALSE(list().searchField()->isEnabled());
    EXPECT_EQ(selectedRow(), -1);
    auto* container = m_page->splitViewController()->containerViewController();
    EXPECT_EQ(container->crAddViewController()->mode(), qm::RuleFormMode::newRule);
    // The raw value passed in the showAddView call reads back as 2 from the form controller.
    EXPECT_EQ(container->crAddViewController()->action(), 2);

    // Showing the detail with no rule closes the form and clears both flags again.
    list().showDetailView(nullptr, false);
    EXPECT_FALSE(m_hub->crAdd());
    EXPECT_FALSE(m_hub->appActive());
    EXPECT_FALSE(list().detailHidden());
    EXPECT_TRUE(container->crDetailViewController()->isVisible());
    EXPECT_FALSE(container->crAddViewController()->isVisible());
}

TEST_F(RuleListTest, RightClicksDoNotSelectAndTheClickedRowLastsAsLongAsTheMenu)
{
    addNumberedRules(kProfileID, 3);
    showPage();
    // The added Probe action gives the list menu an item the test can rely on.
    list().listMenu()->addAction(QStringLiteral("Probe"));
    qm::RuleListView& table = *list().tableView();
    const QPoint onRow2 = table.visualRect(list().model()->index(2, 0)).center();
    // -2 cannot be a row index or the -1 of "no row", so it shows whether the handler ran at all.
    int clickedWhileOpen = -2;
    qm::CustomRulePtr ruleWhileOpen;
    QObject::connect(list().listMenu(), &QMenu::aboutToShow, list().listMenu(), [&] {
        clickedWhileOpen = table.clickedRow();
        ruleWhileOpen = list().customRuleForClickedRow();
        // Closing on a zero timer lets the menu finish opening first, and the test then continues
        // without any input.
        QTimer::singleShot(0, list().listMenu(), &QMenu::close);
    });

    // The press comes before the context-menu event, as in a real right click, so the test can
    // show that it does not move the selection off row 0.
    QTest::mousePress(table.viewport(), Qt::RightButton, {}, onRow2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, onRow2,
                            table.viewport()->mapToGlobal(onRow2));
    QApplication::sendEvent(table.viewport(), &event);
    EXPECT_EQ(clickedWhileOpen, 2);
    EXPECT_EQ(ruleWhileOpen->ruleID(), "r2");
    EXPECT_EQ(table.clickedRow(), -1);
    EXPECT_EQ(selectedRow(), 0);
    // Once the menu has closed and no clicked row is set, the rule for the clicked row falls back
    // to the selected rule, r0.
    EXPECT_EQ(list().customRuleForClickedRow()->ruleID(), "r0");

    int clickedOnDouble = -2;
    QObject::connect(&table, &qm::RuleListView::doubleTapped, &table,
                     [&] { clickedOnDouble = table.clickedRow(); });
    // The double-click also sets the clicked row only for the length of the doubleTapped signal.
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, onRow2);
    EXPECT_EQ(clickedOnDouble, 2);
    EXPECT_EQ(table.clickedRow(), -1);
}

TEST_F(RuleListTest, TheSearchFieldsMagnifierAndClearButtonHaveTheirNames)
{
    showPage();
    auto* field = list().searchField();
    // The text is set before the buttons are read so the clear button is present among the field's
    // children.
    field->setText(QStringLiteral("ads"));
    QStringList names;
    for (auto* button : field->findChildren<QToolButton*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        names.append(accessible->text(QAccessible::Name));
    }
    // Sorting the names makes the comparison independent of the order of the children.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Clear search", "Search"}));
}

TEST_F(RuleListTest, TheKeyboardOpensTheMenuOnTheCurrentRowWhereverThePointerIs)
{
    addNumberedRules(kProfileID, 3);
    showPage();
    list().listMenu()->addAction(QStringLiteral("Probe"));
    qm::RuleListView& table = *list().tableView();
    int clickedWhileOpen = -2;
    QObject::connect(list().listMenu(), &QMenu::aboutToShow, list().listMenu(), [&] {
        clickedWhileOpen = table.clickedRow();
        QTimer::singleShot(0, list().listMenu(), &QMenu::close);
    });
    // The keyboard event below is placed on row 0, while row 2 is the current row, to show that a
    // keyboard request ignores the pointer's position.
    const QPoint onRow0 = table.visualRect(list().model()->index(0, 0)).center();
    const std::function<void()> asks[] = {
        [&] { QTest::keyClick(&table, Qt::Key_F10, Qt::ShiftModifier); },
        // The Menu key, as the platform hands it on: at the pointer's place.
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, onRow0,
                                    table.viewport()->mapToGlobal(onRow0));
            QApplication::sendEvent(table.viewport(), &event);
        },
    };
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(list().model()->index(2, 0)).center());
    ASSERT_EQ(selectedRow(), 2);
    table.setFocus();
    for (std::size_t way = 0; way < std::size(asks); ++way) {
        clickedWhileOpen = -2;
        asks[way]();
        EXPECT_EQ(clickedWhileOpen, 2) << way;
        EXPECT_EQ(selectedRow(), 2) << way;
    }
}

TEST_F(RuleListTest, AMenuOpenedByKeyboardStartsAtItsFirstItemEnabledByItsValidation)
{
    addNumberedRules(kProfileID, 3);
    showPage();
    qm::RuleListView& table = *list().tableView();
    QMenu* menu = list().listMenu();
    QAction* activeWhileOpen = nullptr;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        // The active action is read on a zero timer, after the menu has opened and chosen its
        // starting item.
        QTimer::singleShot(0, menu, [&] {
            activeWhileOpen = menu->activeAction();
            menu->close();
        });
    });
    const auto open = [&](QContextMenuEvent::Reason reason) {
        const QPoint onCurrent = table.visualRect(table.currentIndex()).center();
        QContextMenuEvent event(reason, onCurrent, table.viewport()->mapToGlobal(onCurrent));
        QApplication::sendEvent(table.viewport(), &event);
    };
    // setCurrentIndex with Select both adds each row to the selection and moves the current index,
    // so the last listed row becomes current and open() places its event on that row.
    const auto selectRows = [&](std::initializer_list<int> rows) {
        table.selectionModel()->clearSelection();
        for (const int row : rows) {
            table.selectionModel()->setCurrentIndex(list().model()->index(row, 0),
                                                    QItemSelectionModel::Select);
        }
    };
    const struct {
        const char* what;
        std::initializer_list<int> rows;
        std::function<void()> ask;
        QAction* active;
    } cases[] = {
        {"Shift+F10 on one rule",
         {2},
         [&] { QTest::keyClick(&table, Qt::Key_F10, Qt::ShiftModifier); },
         list().listAction(qm::ListCommand::edit)},
        // Several rules cannot be edited: the first item left is Duplicate.
        {"the Menu key on two rules",
         {0, 1},
         [&] { open(QContextMenuEvent::Keyboard); },
         list().listAction(qm::ListCommand::duplicate)},
        {"the mouse", {2}, [&] { open(QContextMenuEvent::Mouse); }, nullptr},
    };
    // The table needs focus for the Shift+F10 key click to reach it.
    table.setFocus();
    for (const auto& c : cases) {
        selectRows(c.rows);
        activeWhileOpen = nullptr;
        c.ask();
        EXPECT_EQ(activeWhileOpen, c.active) << c.what;
    }
}

TEST_F(RuleListTest, WithoutAnEmptySelectionAClickBesideTheRowsKeepsTheSelection)
{
    addNumberedRules(kProfileID, 2);
    showPage();
    qm::RuleListView& table = *list().tableView();
    // The point (50, 500) lies below both rows; with empty selection not allowed, the click leaves
    // row 0 selected.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(50, 500));
    EXPECT_EQ(selectedRow(), 0);
    // A Control-click on the only selected row does not deselect it either.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table.visualRect(list().model()->index(0, 0)).center());
    EXPECT_EQ(selectedRow(), 0);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      table.visualRect(list().model()->index(1, 0)).center());
    EXPECT_EQ(list().customRulesForSelectedRows().size(), 2U);
    // After the Shift-click extends the selection to two rules, the single-rule lookup gives r1,
    // the row that was clicked last.
    EXPECT_EQ(list().customRuleForSelectedRow()->ruleID(), "r1");
}

} // namespace
