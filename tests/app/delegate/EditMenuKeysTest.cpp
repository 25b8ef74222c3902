// The Edit menu as a keyboard user meets it: opened by F10 and the arrow
// keys, it offers and runs Copy, Paste and Delete for the list that had the
// focus, exactly where the list's own keys act.

#include "WindowTestSupport.h"
#include "app/delegate/AppDelegate.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/RulesClipboard.h"
#include "app/shell/NetworkReachability.h"
#include "app/window/DetailViewController.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileTableView.h"
#include "app/window/ProfileViewController.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/CustomRulePasteboard.h"
#include "storage/SWDataDatabase.h"
#include "support/Stored.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qm::EditCommand;
using qmtest::waitUntil;

// The Edit items in the order `offered()` reports them and the cases give their expectations:
// Copy, Paste, Delete.
constexpr EditCommand kCommands[] = {EditCommand::copy, EditCommand::paste, EditCommand::remove};

// Builds the delegate from named parts: a hub factory that starts the shared test hub, a Qt
// reachability monitor, a workspace under /nonexistent, and the base fixture's interface state.
class EditMenuKeysTest : public qmtest::WindowTest {
protected:
    EditMenuKeysTest()
        : m_delegate(qm::AppDelegate::Parts{
              .makeHub =
                  [this] {
                      startHub();
                      return m_hub;
                  },
              .makeReachability =
                  [] { return std::make_unique<qm::QtNetworkReachability>(nullptr); },
              .workspace = &m_workspace,
              .interfaceState = m_interfaceState})
    {
    }

    // Uses the application's start order, then activates the main window and waits for it. Key
    // clicks are sent to the focus widget, which only takes keys in the active window.
    void launch()
    {
        m_delegate.applicationWillFinishLaunching();
        openWindow(&qm::makeCustomRulesPage);
        m_delegate.setWindowController(&window());
        m_delegate.applicationDidFinishLaunching();
        QWidget* main = window().window();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    }

    // Block rules "r1" to "rN" of the selected profile, "rN" the newest.
    void storeRules(int count)
    {
        // Dereferences the selected profile's ID, so the hub must already be started. Each rule is
        // stored in its own call. Add dates run 1700000001 for r1 up to 1700000003 for r3 when
        // `count` is 3.
        const auto profileID = *hub().selectedProfile()->blockerProfileID();
        for (int number = 1; number <= count; ++number) {
            auto rule = std::make_shared<qm::CustomRule>();
            rule->setRuleID("r" + std::to_string(number));
            rule->setBlockerProfileID(profileID);
            rule->setRuleName("Rule " + std::to_string(number));
            rule->setAction(qm::BlockerAction::blockContent);
            rule->setFilter("ads");
            rule->setAddDate(1'700'000'000 + number);
            EXPECT_STORED(hub().dataWrapper().addCustomRulesDetails({rule}));
        }
    }

    // Looks up the first custom rules view controller in the main window on each call. It is
    // dereferenced unchecked, so the rules page must exist.
    qm::CRListViewController& ruleList()
    {
        return *window().window()->findChild<qm::CRViewController*>()->listViewController();
    }
    qm::ProfileViewController& sidebar() { return *window().sidebar(); }
    QMenu& editMenu() { return *m_delegate.mainMenu()->editMenu()->menu(); }
    QAction* editItem(EditCommand command)
    {
        return m_delegate.mainMenu()->editMenu()->action(command);
    }

    // Waits until the focus has actually arrived. Callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // so a failed wait stops the test.
    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([widget] { return widget->hasFocus(); }));
    }

    // F10 opens the first menu of the bar; Right moves along the bar to the
    // Edit menu.
    void openEditMenuByKeys()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        // Allows at most four Right presses. Each waits until a different popup is active, so the
        // Edit menu is reached if it lies within the first five menus of the bar. Otherwise the
        // assert below fails.
        for (int step = 0; step < 4 && !editMenu().isVisible(); ++step) {
            QWidget* open = QApplication::activePopupWidget();
            QTest::keyClick(open, Qt::Key_Right);
            ASSERT_TRUE(waitUntil([open] { return QApplication::activePopupWidget() != open; }));
        }
        ASSERT_TRUE(editMenu().isVisible());
    }

    // Which of Copy, Paste and Delete the open Edit menu offers.
    std::vector<bool> offered()
    {
        // Read while the Edit menu is open for the focused widget, which is the state the tests
        // judge.
        std::vector<bool> enabled;
        for (const auto command : kCommands) {
            enabled.push_back(editItem(command)->isEnabled());
        }
        return enabled;
    }

    // Return on the item of the open Edit menu.
    void chooseByKeys(EditCommand command)
    {
        // The item is made active directly instead of by arrow keys, and Return runs it. Waiting
        // for the menu to close confirms that the choice was taken.
        editMenu().setActiveAction(editItem(command));
        QTest::keyClick(&editMenu(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([this] { return !editMenu().isVisible(); }));
    }

    // Escape until no menu is open and the bar has let the focus go; then
    // `widget` has the focus in the active window again (offscreen, every
    // popup takes the activation and gives it to no window when it closes).
    void closeMenusByKeys(QWidget* widget)
    {
        // Menus still hold the keys while a popup is open, or while the menu bar itself has the
        // focus after its last popup has closed.
        const auto menusHoldKeys = [] {
            return QApplication::activePopupWidget() ||
                   qobject_cast<QMenuBar*>(QApplication::focusWidget());
        };
        // Escape goes to the open popup, or to the bar once no popup is left. At most four presses
        // are sent, and any menu still holding keys afterwards fails the assert.
        for (int step = 0; step < 4 && menusHoldKeys(); ++step) {
            QWidget* holder = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                                : QApplication::focusWidget();
            QTest::keyClick(holder, Qt::Key_Escape);
        }
        ASSERT_FALSE(menusHoldKeys());
        // Drains queued work from the menus before the window is activated again and the focus is
        // restored.
        ASSERT_TRUE(waitForMainQueue());
        QWidget* main = window().window();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        focus(widget);
    }

    platform::Workspace m_workspace{"/nonexistent/opener", "/nonexistent/application"};
    qm::AppDelegate m_delegate;
};

// Three rules are shown, with row 1 selected. The test expects row 1 to hold r2. A row-0 rule on
// the clipboard makes Paste available, so all three items are offered. Delete then removes r2 from
// the list and from the store.
TEST_F(EditMenuKeysTest, OpenedByKeysTheEditMenuOffersAndRunsTheFocusedRuleListsCommands)
{
    startHub();
    storeRules(3);
    launch();
    detail().showCRView();
    auto* table = ruleList().tableView();
    ASSERT_TRUE(waitUntil([&] { return ruleList().customRules().size() == 3; }));
    table->selectRow(1);
    ASSERT_NO_FATAL_FAILURE(focus(table));
    // `value()` requires the pasteboard data to be produced. The bytes are copied into a
    // QByteArray for the clipboard helper.
    const auto payload = qm::customRulesPasteboardData({ruleList().customRules()[0]}).value();
    qm::putCustomRulesOnClipboard(
        QByteArray(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size())));

    ASSERT_NO_FATAL_FAILURE(openEditMenuByKeys());
    EXPECT_EQ(offered(), (std::vector<bool>{true, true, true}));
    ASSERT_NO_FATAL_FAILURE(chooseByKeys(EditCommand::remove));

    ASSERT_TRUE(waitUntil([&] { return ruleList().customRules().size() == 2; }));
    EXPECT_EQ(hub().database().getCustomRule("r2").value(), nullptr);
    ASSERT_NO_FATAL_FAILURE(closeMenusByKeys(table));
}

// In the add-rule form, the website list has the focus with its first entry current. Only Delete
// is offered, and choosing it leaves one of the two websites.
TEST_F(EditMenuKeysTest, OpenedByKeysTheEditMenuDeletesTheFormsSelectedWebsite)
{
    startHub();
    storeRules(1);
    launch();
    detail().showCRView();
    auto& container = *window().window()->findChild<qm::CRContainerViewController*>();
    container.crDetailViewController()->addCustomRule(qm::BlockerAction::blockContent);
    auto& form = *container.crAddViewController();
    ASSERT_TRUE(waitUntil([&] { return form.isVisible(); }));
    form.domainAdded("a.com");
    form.domainAdded("b.com");
    auto* websites = form.findChild<QListView*>("domainTableView");
    ASSERT_NE(websites, nullptr);
    websites->setCurrentIndex(websites->model()->index(0, 0));
    ASSERT_NO_FATAL_FAILURE(focus(websites));

    ASSERT_NO_FATAL_FAILURE(openEditMenuByKeys());
    EXPECT_EQ(offered(), (std::vector<bool>{false, false, true}));
    ASSERT_NO_FATAL_FAILURE(chooseByKeys(EditCommand::remove));

    EXPECT_EQ(form.domains().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(closeMenusByKeys(websites));
}

// What a command changed: the clipboard, the list's rules or the alerts.
struct Seen {
    std::optional<QByteArray> clipboard;
    std::size_t rules = 0;
    std::size_t alerts = 0;

    friend bool operator==(const Seen&, const Seen&) = default;
};

// For each state, the menu's offer is read by keys. Then Copy, Delete and Paste are each pressed
// on a freshly prepared state. Each key must change something exactly when its item was offered.
TEST_F(EditMenuKeysTest, TheRuleListsKeysActExactlyWhereTheEditMenuOffersTheirItems)
{
    startHub();
    storeRules(3);
    auto empty = std::make_shared<qm::BlockerProfile>();
    empty->setBlockerProfileID("empty");
    empty->setName("Empty");
    EXPECT_STORED(hub().dataWrapper().addBlockerProfilesDetails({empty}));
    launch();
    detail().showCRView();
    auto* table = ruleList().tableView();
    // A rule of no list here, so that a copy shows.
    auto foreign = std::make_shared<qm::CustomRule>();
    foreign->setRuleID("foreign");
    foreign->setRuleName("Foreign");
    foreign->setFilter("foreign");
    const auto payload = qm::customRulesPasteboardData({foreign}).value();
    const QByteArray foreignRules(reinterpret_cast<const char*>(payload.data()),
                                  qsizetype(payload.size()));

    const struct {
        const char* state;
        const char* profile;
        QList<int> selected;
        bool clipboardRules;
        std::vector<bool> offered; // Copy, Paste, Delete, as offered() gives them
    } cases[] = {
        {"one rule selected, rules on the clipboard",
         "defaultProfile",
         {1},
         true,
         {true, true, true}},
        {"two rules selected, nothing on the clipboard",
         "defaultProfile",
         {0, 2},
         false,
         {true, false, true}},
        {"no rules, nothing on the clipboard", "empty", {}, false, {false, false, false}},
        {"no rules, rules on the clipboard", "empty", {}, true, {false, true, false}},
    };
    const auto seen = [&] {
        return Seen{qm::customRulesOnClipboard(), ruleList().customRules().size(),
                    m_alerts->shown().size()};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Selects the case's profile, then waits until the list shows as many rules as the store
        // holds for it and is idle. It selects the case's rows: for {0, 2}, row 0 clears and
        // selects, and row 2 is added. It then sets or clears the clipboard and focuses the table.
        const auto prepare = [&] {
            auto* profiles = sidebar().tableView();
            profiles->setCurrentIndex(
                sidebar().model()->index(sidebar().model()->rowOf(c.profile)));
            const auto stored = std::size_t(hub().database().getCustomRulesCount(c.profile));
            ASSERT_TRUE(waitUntil([&] {
                return ruleList().customRules().size() == stored && !ruleList().isActive();
            }));
            ASSERT_TRUE(waitForMainQueue());
            for (const int row : c.selected) {
                table->selectionModel()->select(table->model()->index(row, 0),
                                                row == c.selected.front()
                                                    ? QItemSelectionModel::ClearAndSelect
                                                    : QItemSelectionModel::Select);
            }
            if (c.clipboardRules) {
                qm::putCustomRulesOnClipboard(foreignRules);
            } else {
                qm::clearClipboard();
            }
            ASSERT_NO_FATAL_FAILURE(focus(table));
        };
        ASSERT_NO_FATAL_FAILURE(prepare());
        ASSERT_NO_FATAL_FAILURE(openEditMenuByKeys());
        EXPECT_EQ(offered(), c.offered);
        ASSERT_NO_FATAL_FAILURE(closeMenusByKeys(table));

        // Each key on the state afresh; the paste, which adds rules, last.
        const struct {
            std::size_t item;
            QKeyCombination key;
        } keys[] = {{0, Qt::CTRL | Qt::Key_C},
                    {2, QKeyCombination(Qt::Key_Delete)},
                    {1, Qt::CTRL | Qt::Key_V}};
        for (const auto& key : keys) {
            ASSERT_NO_FATAL_FAILURE(prepare());
            const Seen before = seen();
            // A confirmation is cancelled: asking is acting.
            m_alerts->answer(qm::kAlertSecondButtonReturn);
            QTest::keyClick(table, key.key.key(), key.key.keyboardModifiers());
            // The queue is drained, then the wait lasts until the list is idle, then the queue is
            // drained again. Work posted when the list finishes is included before the comparison.
            ASSERT_TRUE(waitForMainQueue());
            ASSERT_TRUE(waitUntil([&] { return !ruleList().isActive(); }));
            ASSERT_TRUE(waitForMainQueue());
            // Example: with two rules selected and nothing on the clipboard, Paste is not offered,
            // so Ctrl+V must leave the snapshot unchanged.
            EXPECT_EQ(seen() != before, c.offered[key.item]) << "item " << key.item;
        }
    }
}

// Profiles a and b are added beside the default, and b is stored as active. Only a profile that is
// neither active nor default is offered for Delete. For it, both the menu and the Delete key show
// a confirmation, which is cancelled each time.
TEST_F(EditMenuKeysTest, EditDeleteAsksToDeleteTheSelectedProfileWhereTheDeleteKeyWould)
{
    startHub();
    for (const char* id : {"a", "b"}) {
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID(id);
        profile->setName(std::string("Profile ") + id);
        EXPECT_STORED(hub().dataWrapper().addBlockerProfilesDetails({profile}));
    }
    hub().storeActiveProfileID("b");
    launch();
    auto* table = sidebar().tableView();
    const struct {
        const char* selected;
        bool deletable;
    } cases[] = {{"a", true}, {"b", false}, {"defaultProfile", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        table->setCurrentIndex(sidebar().model()->index(sidebar().model()->rowOf(c.selected)));
        ASSERT_NO_FATAL_FAILURE(focus(table));
        const auto asked = m_alerts->shown().size();

        ASSERT_NO_FATAL_FAILURE(openEditMenuByKeys());
        EXPECT_EQ(offered(), (std::vector<bool>{false, false, c.deletable}));
        if (c.deletable) {
            m_alerts->answer(qm::kAlertSecondButtonReturn);
            ASSERT_NO_FATAL_FAILURE(chooseByKeys(EditCommand::remove));
            ASSERT_TRUE(waitUntil([&] { return m_alerts->shown().size() == asked + 1; }));
            EXPECT_EQ(m_alerts->shown().back().messageText,
                      "Are you sure you want to delete the profile?");
        }
        ASSERT_NO_FATAL_FAILURE(closeMenusByKeys(table));

        // The Delete key asks where the menu offered.
        if (c.deletable) {
            m_alerts->answer(qm::kAlertSecondButtonReturn);
        }
        QTest::keyClick(table, Qt::Key_Delete);
        ASSERT_TRUE(waitForMainQueue());
        // For the deletable profile, one alert comes from the menu and one from the key. The other
        // profiles get none.
        EXPECT_EQ(m_alerts->shown().size(), asked + (c.deletable ? 2 : 0));
        // Every profile survives: the deletable one because both confirmations were cancelled.
        EXPECT_NE(storedProfile(c.selected), nullptr);
    }
}

} // namespace
