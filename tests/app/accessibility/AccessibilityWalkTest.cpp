// A screen reader walks the main window while its rows, panes and popovers
// change: every change of a node's children is told before the reader asks
// for them again (the accessibility cache then never hands out a child that
// is gone), and every node can be read at any time.

#include "WindowTestSupport.h"
#include "app/controls/CustomSwitch.h"
#include "app/controls/Popover.h"
#include "app/core/AppNotifications.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/window/DetailViewController.h"
#include "app/window/MainSplitViewController.h"
#include "app/window/PreferenceTabViewController.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileViewController.h"
#include "app/window/WindowNotifications.h"
#include "model/CustomRule.h"
#include "model/ExportFile.h"
#include "platform/Clock.h"
#include "support/Stored.h"
#include "support/TempDir.h"
#include "support/qt/AccessibilityWalker.h"

#include <QAbstractScrollArea>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qmtest::AccessibilityWalker;
using qmtest::waitUntil;
using Untold = std::vector<std::string>;

// Runs what is posted now and what that posts, as a reader's next look
// would come after.
void settle()
{
    // Four rounds, so work that was posted by work posted in an earlier round also runs before the
    // next look; a chain deeper than four rounds would still be pending.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        platform::mainQueue().pump();
    }
}

// The constructor opens the main window on the custom rules page and has the walker watch it, so
// each test starts with a tree the walker already follows.
class AccessibilityWalkTest : public qmtest::WindowTest {
protected:
    AccessibilityWalkTest()
    {
        // An EXPECT, not an ASSERT, because gtest's fatal assertions cannot stop a constructor.
        EXPECT_TRUE(m_walker.active()) << "the bridge to the screen readers is on";
        startHub();
        openWindow(&qm::makeCustomRulesPage);
        // Watched only after the window is open, since openWindow is what creates it.
        m_walker.watch(window().window());
    }

    // The reader's next look, once the window settled.
    Untold look()
    {
        // Settling first lets the walk see the window after all queued work, not halfway through a
        // change.
        settle();
        return m_walker.walk();
    }

    qm::CRListViewController& list()
    {
        // Looked up anew on each call, so it follows whatever rules view the window holds now; the
        // view must exist, because a null result is dereferenced.
        return *window().window()->findChild<qm::CRViewController*>()->listViewController();
    }
    qm::CRContainerViewController& container()
    {
        return *window()
                    .window()
                    ->findChild<qm::CRViewController*>()
                    ->splitViewController()
                    ->containerViewController();
    }

    AccessibilityWalker m_walker;
    // Passed to storeSelectedProfileRules with each batch of stored rules.
    int m_rules = 0;
    // Starts at 1,700,000,000 and grows by one on each clock read, so the first read gives
    // 1,700,000,001.0 and the next 1,700,000,002.0, and no two timestamps are equal. It is atomic
    // so that reads from any thread each get their own second.
    std::atomic<std::int64_t> m_seconds = 1'700'000'000;
    platform::ScopedClockOverride m_clock{[this] { return static_cast<double>(++m_seconds); }};
};

TEST_F(AccessibilityWalkTest, ProfileRowsAddedRenamedDeletedAndReloaded)
{
    // An empty Untold list means the walker found no node whose children changed without the
    // change being told.
    ASSERT_EQ(look(), Untold{});
    // More than 50 nodes read shows that the walk went through the window, so the empty lists that
    // follow do not come from an empty tree.
    EXPECT_GT(m_walker.nodesRead(), 50u);
    auto& sidebar = *window().sidebar();
    // Each new profile gets its own look, so a row added untold is caught at the step that added
    // it.
    for (int index = 0; index < 15; ++index) {
        sidebar.newProfile();
        ASSERT_EQ(look(), Untold{}) << "profile " << index;
    }
    sidebar.renameProfile();
    ASSERT_EQ(look(), Untold{}) << "the name's field open";
    // The name's field is looked for inside the table and may be absent; the test goes on either
    // way.
    if (auto* field = sidebar.tableView()->findChild<QLineEdit*>()) {
        field->setText(QStringLiteral("Renamed"));
    }
    // Moving the focus back to the table is what closes the name's field.
    sidebar.tableView()->setFocus();
    ASSERT_EQ(look(), Untold{}) << "the name's field closed";
    for (int row = 0; row < 5; ++row) {
        // Row 0 each time, so each deletion shifts every remaining row up.
        sidebar.deleteProfile(0);
        ASSERT_EQ(look(), Untold{}) << "deletion " << row;
    }
    platform::defaultCenter().post("sharedDataUpdate");
    EXPECT_EQ(look(), Untold{}) << "the full reload";
}

TEST_F(AccessibilityWalkTest, RuleRowsAndTheirDetailsFormAndWebsitePopover)
{
    detail().showCRView();
    ASSERT_EQ(look(), Untold{});
    // The two stores add 30 rules and then 1, which makes the 31 rows waited for below.
    storeSelectedProfileRules("rule", m_rules, 30, 0);
    storeSelectedProfileRules("rule", m_rules, 1, 40);
    // The rows load after the posted change, so the count has to be waited for before looking.
    platform::defaultCenter().post("profileChanged");
    ASSERT_TRUE(waitUntil([&] { return list().model()->rowCount() == 31; }));
    ASSERT_EQ(look(), Untold{}) << "rows loaded";

    // The window gets small and large: scroll bars come and go.
    auto* main = window().window();
    // Small, large, then small again: scroll bars appear and vanish, and each is a change of a
    // scroll area's children.
    for (const QSize size : {QSize(700, 420), QSize(1100, 900), QSize(700, 420)}) {
        main->resize(size);
        ASSERT_EQ(look(), Untold{}) << size.width();
        // A rule with many websites and one without, in the detail pane.
        for (const int row : {0, 1, 0}) {
            // Rows 0, 1 and 0 swap the detail pane between the two rules and back, so its children
            // both grow and shrink.
            list().tableView()->selectRow(row);
            ASSERT_EQ(look(), Untold{}) << "row " << row << " at " << size.width();
        }
    }

    auto& form = *container().crAddViewController();
    // Opens the form empty for a new rule, with the content-blocking action passed as a raw
    // integer.
    list().showAddView(nullptr, qm::RuleFormMode::newRule,
                       static_cast<std::int64_t>(BlockerAction::blockContent));
    ASSERT_EQ(look(), Untold{}) << "the form open";
    // The popover only exists after the click, so the test waits until it is there and visible
    // before watching it.
    form.findChild<QToolButton*>("addDomainButton")->click();
    ASSERT_TRUE(waitUntil([&] {
        return form.findChild<qm::Popover*>() && form.findChild<qm::Popover*>()->isVisible();
    }));
    // The popover is a window of its own, so it has to be watched on its own to be walked.
    m_walker.watch(form.findChild<qm::Popover*>());
    ASSERT_EQ(look(), Untold{}) << "the website popover open";
    form.findChild<qm::Popover*>()->close();
    // Waiting until no Popover child is left shows that it was removed, not only hidden, before
    // the look.
    ASSERT_TRUE(waitUntil([&] { return !form.findChild<qm::Popover*>(); }));
    ASSERT_EQ(look(), Untold{}) << "the website popover gone";
    form.findChild<QPushButton*>("cancelButton")->click();
    ASSERT_EQ(look(), Untold{}) << "the form closed";

    list().searchField()->setText(QStringLiteral("Rule"));
    // Setting the text does not search by itself; this call runs the search.
    list().searchFieldAction();
    ASSERT_TRUE(waitUntil([&] { return !list().customRules().empty(); }));
    ASSERT_EQ(look(), Untold{}) << "search results";
    // Escape leaves the search, and the posted profile change reloads all 31 rows.
    QTest::keyClick(list().searchField(), Qt::Key_Escape);
    platform::defaultCenter().post("profileChanged");
    ASSERT_TRUE(waitUntil([&] { return list().model()->rowCount() == 31; }));
    ASSERT_EQ(look(), Untold{}) << "the whole list again";
    for (int row = 0; row < 3; ++row) {
        // Deletes row 0 three times, so each deletion shifts the rows below it.
        list().deleteCustomRule(0);
        ASSERT_EQ(look(), Untold{}) << "deletion " << row;
    }
}

// A rule the browser refuses: its message is announced at once and its field
// takes the focus from the disabled Add button.
TEST_F(AccessibilityWalkTest, ARefusedRuleIsAnnouncedAndItsFieldHasTheFocus)
{
    detail().showCRView();
    window().window()->activateWindow();
    // The window must be active for focus changes to take effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window().window()));
    auto& form = *container().crAddViewController();
    list().showAddView(nullptr, qm::RuleFormMode::newRule,
                       static_cast<std::int64_t>(BlockerAction::blockContent));
    // Turns the URL filter into a regular expression, so that "ads{2}" is read as one.
    form.formatRegularExpressionChanged(true);
    auto* filter = form.findChild<QLineEdit*>("urlFilterTextField");
    QTest::keyClicks(filter, QStringLiteral("ads{2}"));
    auto* add = form.findChild<QPushButton*>("createButton");
    ASSERT_TRUE(add->isEnabled());
    // Add has the focus first, so the test can see the focus leave it for the field once Add is
    // disabled.
    add->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return add->hasFocus(); }));

    add->click();

    // The error section is waited for so the refusal has been handled before the alerts are read.
    ASSERT_TRUE(waitUntil([&] { return form.shownErrorSection() == qm::FormSection::urlFilter; }));
    // Exactly one alert, with this text, and nothing else told.
    EXPECT_EQ(m_walker.alerts(), std::vector<std::string>{"The browser can't use this rule."});
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == filter; }));
}

// Examples added from the keyboard: the focus a reader is told and the one
// the keys reach are one, in the rule list.
TEST_F(AccessibilityWalkTest, AfterTheExamplesTheReaderAndTheKeysFindTheFocusInTheRuleList)
{
    detail().showCRView();
    window().window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window().window()));
    auto* examples = container().crDetailViewController()->addExamplesButton();
    ASSERT_TRUE(waitUntil([&] { return examples->isVisible(); }));
    // A Tab reason, as if the button had been reached from the keyboard.
    examples->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return examples->hasFocus(); }));

    // Space presses the focused button as a keyboard user would.
    QTest::keyClick(examples, Qt::Key_Space);

    // Waits until the rules are loaded and one of them is shown in the detail pane.
    ASSERT_TRUE(waitUntil([&] {
        return !list().customRules().empty() &&
               container().crDetailViewController()->customRule() != nullptr;
    }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    // Settles so that the focus told after the last change has reached the walker.
    settle();
    // The widget that takes the keys and the focus last told to the reader must both be the rule
    // table.
    EXPECT_EQ(QApplication::focusWidget(), list().tableView());
    EXPECT_EQ(m_walker.focusTold(), list().tableView());
}

// What a reader is told of a focus: the widget, and the item of a list or
// a menu told with it.
std::string describeFocus(const QObject* object)
{
    // A null focus prints as "nothing" in the failure message instead of being dereferenced.
    if (!object) {
        return "nothing";
    }
    // The class name plus "#" and the object name when it has one, for example
    // "QLineEdit#urlFilterTextField".
    std::string text = object->metaObject()->className();
    if (!object->objectName().isEmpty()) {
        text += "#" + object->objectName().toStdString();
    }
    return text;
}

// After each of these, the last focus a reader is told names the widget that
// has the focus (the open menu while one holds the keys), not one that had it
// on the way.
TEST_F(AccessibilityWalkTest, TheLastFocusToldIsWhereTheFocusIsAfterEachTrigger)
{
    // Three stored rules, which the search case waits for and the import case counts up to 4.
    storeSelectedProfileRules("rule", m_rules, 3, 0);
    window().window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window().window()));
    auto& sidebar = *window().sidebar();
    // Returns whether the focus really arrived, so that an arrange step can fail its case instead
    // of going on.
    const auto focusOn = [](QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        return waitUntil([widget] { return QApplication::focusWidget() == widget; });
    };
    const qmtest::TempDir files;
    // Another program's window, the toolbar popover's.
    QWidget browser;
    // Owned by browser and deleted with it.
    auto* browserButton = new QPushButton(QStringLiteral("Activate"), &browser);
    // Each case: arrange returns false when the focus could not be put in place, act fires the
    // trigger, and ended is polled until the trigger's work is done.
    const struct {
        const char* trigger;
        // Puts the focus where the person has it.
        std::function<bool()> arrange;
        std::function<void()> act;
        // Whether the trigger's work has ended.
        std::function<bool()> ended;
    } cases[] = {
        {"a page switched from the menu while a switch has the focus",
         [&] {
             detail().showATView();
             settle();
             // Reached by Tab: the window gives no switch the focus otherwise.
             for (int key = 0;
                  key < 30 && !qobject_cast<qm::CustomSwitch*>(QApplication::focusWidget());
                  ++key) {
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             }
             return qobject_cast<qm::CustomSwitch*>(QApplication::focusWidget()) != nullptr;
         },
         [&] { window().splitViewController()->showWRAction(); },
         [&] { return detail().currentScene() == 3; }},
        {"the sidebar's share menu opened by Space", [&] { return focusOn(sidebar.shareButton()); },
         [&] { QTest::keyClick(sidebar.shareButton(), Qt::Key_Space); },
         [] { return QApplication::activePopupWidget() != nullptr; }},
        {"a search emptied and left by Shift+Tab",
         [&] {
             // The share menu left open by the case before would hold the keys, so it is closed
             // first.
             if (auto* menu = QApplication::activePopupWidget()) {
                 menu->close();
             }
             detail().showCRView();
             platform::defaultCenter().post("profileChanged");
             // The posted profile change reloads the list, and each step returns false instead of
             // going on when it fails.
             if (!waitUntil([&] { return list().customRules().size() == 3; })) {
                 return false;
             }
             auto* field = list().searchField();
             if (!focusOn(field)) {
                 return false;
             }
             QTest::keyClicks(field, "Rule");
             // Return runs the search, and the wait that follows checks that the interface state
             // records it.
             QTest::keyClick(field, Qt::Key_Return);
             if (!waitUntil([&] { return interfaceState().crSearch(); })) {
                 return false;
             }
             settle();
             // Selecting all and deleting empties the field while it keeps the focus, so Shift+Tab
             // leaves an emptied search.
             field->selectAll();
             QTest::keyClick(field, Qt::Key_Backspace);
             return field->text().isEmpty();
         },
         [&] { QTest::keyClick(list().searchField(), Qt::Key_Backtab); },
         [&] {
             // Ended once the search state is off, all 3 rules are back and the main queue has
             // been drained.
             return !interfaceState().crSearch() && list().customRules().size() == 3 &&
                    waitForMainQueue();
         }},
        {"an import ended", [&] { return focusOn(sidebar.shareButton()); },
         [&] {
             // Builds one rule, writes it in the export format to a temporary file and posts the
             // open-file notification with that file's path.
             auto rule = std::make_shared<qm::CustomRule>();
             rule->setAction(BlockerAction::blockContent);
             rule->setRuleName("Imported");
             rule->setFilter("ads");
             rule->setActive(1);
             const auto bytes = qm::ExportFile::customRulesFile({rule});
             const auto file = files.path() / "Rules.quillmere";
             std::ofstream(file, std::ios::binary)
                 .write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
             platform::defaultCenter().post(std::string(qm::notifications::kOpenFile), nullptr,
                                            {{"url", file.string()}});
         },
         [&] {
             return waitUntil([&] {
                 // Four rules, the three stored plus the imported one, with neither the list nor
                 // the sidebar reporting isActive.
                 return list().customRules().size() == 4 && !list().isActive() &&
                        !sidebar.isActive() && waitForMainQueue();
             });
         }},
        {"a profile activated from the toolbar popover, whose window is in front",
         [&] {
             // A new profile, then the other window is brought in front with the focus on its
             // button, so the main window does not have the focus when the update arrives.
             sidebar.newProfile();
             settle();
             browser.show();
             browser.activateWindow();
             return QTest::qWaitForWindowActive(&browser) && focusOn(browserButton);
         },
         // As the toolbar's change reaches the window.
         [] { platform::defaultCenter().post(std::string(qm::notifications::kSharedDataUpdate)); },
         [&] {
             // Ended when the sidebar's current row is the row of the hub's active profile.
             const int active = sidebar.model()->rowOf(*hub().activeProfile()->blockerProfileID());
             return waitForMainQueue() && sidebar.tableView()->currentIndex().row() == active;
         }},
    };
    // Settling between steps keeps the events of arrange apart from those of act, and lets the
    // last focus told arrive before it is compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        ASSERT_TRUE(c.arrange());
        settle();
        c.act();
        ASSERT_TRUE(waitUntil(c.ended));
        settle();
        // An open popup holds the keys, so it counts as the focus.
        const QObject* focus = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                                 : QApplication::focusWidget();
        EXPECT_EQ(m_walker.focusTold(), focus) << "told " << describeFocus(m_walker.focusTold())
                                               << ", the focus is on " << describeFocus(focus);
    }
    // Closes a menu left open by the last case, so it does not outlive the test.
    if (auto* menu = QApplication::activePopupWidget()) {
        menu->close();
    }
}

// The tab bar of the preferences is named after its current tab: a reader
// that keeps names hears the new one when the tab changes, by key or by click.
TEST_F(AccessibilityWalkTest, ThePreferencesTabBarTellsItsNewNameWithEachTab)
{
    qm::PreferenceTabViewController preferences(windowHub());
    preferences.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));
    // The preferences are a window of their own, so they are watched on their own.
    m_walker.watch(&preferences);
    ASSERT_EQ(look(), Untold{});
    QTabWidget& tabs = *preferences.tabView();
    // The names its tabs were given as the window was built come first.
    const std::size_t toldBefore = m_walker.namesTold(tabs.tabBar()).size();
    std::vector<std::string> names;
    // Pressing Ctrl+Tab as many times as there are tabs goes once around; step % count is the
    // index expected, so with 4 tabs it is 1, 2, 3 and then 0.
    for (int step = 1; step <= tabs.count(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return tabs.currentIndex() == step % tabs.count(); }));
        names.push_back(tabs.tabText(tabs.currentIndex()).toStdString());
    }
    // A change made in code must be told as well.
    tabs.tabBar()->setCurrentIndex(1);
    names.push_back(tabs.tabText(1).toStdString());
    settle();
    const auto told = m_walker.namesTold(tabs.tabBar());
    // Only the names told after the count taken at the start are compared.
    EXPECT_EQ(std::vector(told.begin() + static_cast<std::ptrdiff_t>(toldBefore), told.end()),
              names);
}

// Each tab chosen in the preferences is told to a reader as selected, by key,
// by click or by the reader's own press.
TEST_F(AccessibilityWalkTest, EachTabOfThePreferencesIsToldSelectedAsItIsChosen)
{
    qm::PreferenceTabViewController preferences(windowHub());
    preferences.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));
    m_walker.watch(&preferences);
    ASSERT_EQ(look(), Untold{});
    QTabWidget& tabs = *preferences.tabView();
    using Selections = std::vector<std::pair<std::string, bool>>;
    const auto toldBefore = m_walker.selectionsTold(tabs.tabBar()).size();
    Selections chosen;
    for (int step = 1; step <= tabs.count(); ++step) {
        // Each Ctrl+Tab selects the next tab, ending back at tab 0 after a full round.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return tabs.currentIndex() == step % tabs.count(); }));
        chosen.emplace_back(tabs.tabText(tabs.currentIndex()).toStdString(), true);
    }
    // Clicks the middle of tab 2, so the test needs at least four tabs, indexes 2 and 3.
    QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tabs.tabBar()->tabRect(2).center());
    chosen.emplace_back(tabs.tabText(2).toStdString(), true);
    // The press goes through the tab bar's accessible child 3, as a reader's own press would, and
    // the name recorded next is that of tab 3.
    QAccessible::queryAccessibleInterface(tabs.tabBar())
        ->child(3)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    chosen.emplace_back(tabs.tabText(3).toStdString(), true);
    settle();
    const auto told = m_walker.selectionsTold(tabs.tabBar());
    EXPECT_EQ(Selections(told.begin() + static_cast<std::ptrdiff_t>(toldBefore), told.end()),
              chosen);
    // The tab changes must also leave no untold changes of children.
    EXPECT_EQ(look(), Untold{});
}

// A drawn switch tells a reader each change of its value, however it comes;
// the same value tells nothing.
TEST(AccessibilitySwitchTest, EachChangeOfTheValueIsTold)
{
    // Each case pairs an action with the number of checked changes a reader must be told.
    const struct {
        const char* name;
        std::function<void(qm::CustomSwitch&)> act;
        std::size_t told;
    } cases[] = {
        {"set on", [](qm::CustomSwitch& control) { control.setChecked(true); }, 1},
        {"set to the same value", [](qm::CustomSwitch& control) { control.setChecked(false); }, 0},
        {"space bar", [](qm::CustomSwitch& control) { QTest::keyClick(&control, Qt::Key_Space); },
         1},
        {"mouse",
         [](qm::CustomSwitch& control) {
             // Clicks at a point inside the switch.
             QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(10, 11));
         },
         1},
        {"accessibility press",
         [](qm::CustomSwitch& control) {
             QAccessible::queryAccessibleInterface(&control)->actionInterface()->doAction(
                 QAccessibleActionInterface::toggleAction());
         },
         1},
    };
    for (const auto& c : cases) {
        // A fresh window and switch for each case, so the counts never carry over.
        QWidget window;
        auto* control = new qm::CustomSwitch(&window);
        // An empty action, so a toggle runs nothing beyond the switch's own change.
        control->setAction([] {});
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        control->setFocus();
        ASSERT_TRUE(waitUntil([&] { return control->hasFocus(); }));
        // Made after the setup, so that only the changes made by act are counted.
        AccessibilityWalker walker;
        ASSERT_TRUE(walker.active());
        c.act(*control);
        EXPECT_EQ(walker.checkedChangesTold(control), c.told) << c.name;
    }
}

// A view of children the walker knows only by asking: they change with the
// count it is given, told or untold.
class CountedChildren final : public QWidget {
    Q_OBJECT

public:
    // The number of children the accessible reports, set apart from how many labels exist, so a
    // test can change the children without any event.
    int count = 1;
};

class CountedChildrenAccessible final : public QAccessibleWidget {
public:
    explicit CountedChildrenAccessible(CountedChildren* view)
        : QAccessibleWidget(view)
    {
    }
    // Taken from count, not from the labels, so that it changes only when the test sets it.
    int childCount() const override { return static_cast<CountedChildren*>(widget())->count; }
    QAccessibleInterface* child(int index) const override
    {
        const auto labels = widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        // Checked against both count and the labels; an index past either gives null.
        return index >= 0 && index < childCount() && index < labels.size()
                   ? QAccessible::queryAccessibleInterface(labels[index])
                   : nullptr;
    }
};

// Gives an interface only for CountedChildren; for any other object it returns null, so Qt looks
// elsewhere.
QAccessibleInterface* countedChildrenFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<CountedChildren*>(object);
    return view ? new CountedChildrenAccessible(view) : nullptr;
}

TEST(AccessibilityWalkerTest, ReportsChildrenThatChangedUntoldAndNotThoseTold)
{
    // Installed before the view is made and removed at the end, so no other test sees it.
    QAccessible::installFactory(countedChildrenFactory);
    CountedChildren view;
    for (int index = 0; index < 3; ++index) {
        new QLabel(QStringLiteral("child"), &view);
    }
    view.show();
    AccessibilityWalker walker;
    ASSERT_TRUE(walker.active());
    walker.watch(&view);
    settle();
    ASSERT_EQ(walker.walk(), Untold{});

    // A changed count with no event sent: the walker has to report exactly one untold change.
    view.count = 3;
    const auto untold = walker.walk();
    ASSERT_EQ(untold.size(), 1u);
    EXPECT_NE(untold[0].find("1 children became 3 untold"), std::string::npos) << untold[0];

    view.count = 2;
    // An ObjectReorder event tells the change, so the new count of 2 is not reported.
    QAccessibleEvent reordered(&view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
    EXPECT_EQ(walker.walk(), Untold{});
    QAccessible::removeFactory(countedChildrenFactory);
}

} // namespace

#include "AccessibilityWalkTest.moc"
