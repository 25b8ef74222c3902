// The rule form from the keyboard: where the focus goes when the form opens,
// moves and closes, and the underlines that follow it.

#include "EditorTestSupport.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomView.h"
#include "app/controls/Popover.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRDomainAddViewController.h"
#include "app/rules-editor/CRFilterDetailViewController.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;

// Test fixture for the rule form used from the keyboard. start shows the page in an active window
// and openAdd opens the add form. focusIs waits for the focus to arrive, since focus changes land
// after the call that causes them.
class RuleFormFocusTest : public qmtest::EditorTest {
protected:
    // The page over the rules, in the active window.
    void start(const std::vector<qmtest::RuleSpec>& rules = {{"r1", "One"}, {"r2", "Two"}})
    {
        addRules(kProfileID, rules);
        showPage();
        m_page->activateWindow();
        // QApplication::focusWidget reports focus only for the active window, so each test waits
        // for activation before checking the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    }

    qm::CRDetailViewController& pane()
    {
        // Returns the detail pane, reached through the split view and the container; each step is
        // dereferenced as found.
        return *m_page->splitViewController()->containerViewController()->crDetailViewController();
    }
    // Opens the add form for the action on the pane, and fails if no form is open once settled.
    void openAdd(BlockerAction action)
    {
        pane().addCustomRule(action);
        settle();
        ASSERT_TRUE(m_hub->crAdd());
    }
    bool focusIs(const QWidget* widget)
    {
        // Polls until the application's focus widget is the one given. It returns false if the
        // focus never gets there within waitUntil's wait.
        return qmtest::waitUntil([&] { return QApplication::focusWidget() == widget; });
    }
    // The underlines of the name, filter and selector fields: which one has
    // the accent.
    std::vector<bool> accentedLines()
    {
        std::vector<bool> accented;
        for (const char* name : {"nameTextLine", "filterTextLine", "selectorTextLine"}) {
            const auto* line = form().findChild<QWidget*>(QString::fromLatin1(name));
            // The order is name, filter, selector, so {true, false, false} means the name field's
            // line has the accent.
            accented.push_back(qm::fillColor(line) == qm::CustomColor::currentResponderLineColor());
        }
        return accented;
    }
    // Returns the list's table view, where the focus goes back after a save or a cancel.
    QWidget* listTable() { return list().tableView(); }
};

TEST_F(RuleFormFocusTest, TheNameFieldHasTheFocusWhenTheFormOpensInEitherMode)
{
    start();
    openAdd(BlockerAction::hideContent);
    EXPECT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{true, false, false}));
    // Cancel closes the add form, so that the edit form can open for the selected rule.
    formChild<QPushButton>("cancelButton")->click();
    settle();

    pane().editCustomRule();
    settle();
    ASSERT_TRUE(m_hub->crAdd());
    EXPECT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{true, false, false}));
}

TEST_F(RuleFormFocusTest, TheFocusedFieldsLineTakesTheAccent)
{
    start();
    openAdd(BlockerAction::hideContent);
    auto* selector = formChild<QLineEdit>("selectorTextField");
    selector->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focusIs(selector));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{false, false, true}));
    // The format button is not a text field, so giving it the focus leaves every line plain.
    auto* format = formChild<QWidget>("filterInfoButton");
    format->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focusIs(format));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{false, false, false}));
}

// The pane's button that opens the form goes with the pane: no control but
// the name field takes the focus on the way (a screen reader announces each).
TEST_F(RuleFormFocusTest, TheFocusGoesFromThePanesButtonStraightToTheNameField)
{
    // Each pane button by object name, paired with the call that opens the form for it.
    const struct {
        const char* button;
        void (*open)(qm::CRDetailViewController&);
    } cases[] = {
        {"addButton",
         [](qm::CRDetailViewController& pane) { pane.addCustomRule(BlockerAction::blockContent); }},
        {"editButton", [](qm::CRDetailViewController& pane) { pane.editCustomRule(); }},
    };
    start();
    for (const auto& c : cases) {
        auto* button = pane().findChild<QWidget*>(QString::fromLatin1(c.button));
        // The button takes the focus first, so the recorded changes start from it.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focusIs(button)) << c.button;
        std::vector<std::string> focused;
        // Records every widget that gains the focus while the form opens. The expected list holds
        // only the name field, so no control may take the focus on the way.
        const auto connection =
            QObject::connect(qApp, &QApplication::focusChanged, [&focused](QWidget*, QWidget* now) {
                if (now) {
                    focused.push_back(now->objectName().toStdString());
                }
            });
        c.open(pane());
        settle();
        // Disconnecting here keeps the cancel's focus changes out of the record. It also means the
        // lambda, which holds focused by reference, does not outlive this pass.
        QObject::disconnect(connection);
        ASSERT_TRUE(m_hub->crAdd()) << c.button;
        EXPECT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField"))) << c.button;
        EXPECT_EQ(focused, std::vector<std::string>{"ruleNameTextField"}) << c.button;
        // Cancel returns to the pane, so the next case starts from its own button.
        formChild<QPushButton>("cancelButton")->click();
        settle();
        ASSERT_FALSE(m_hub->crAdd()) << c.button;
    }
}

TEST_F(RuleFormFocusTest, TabGoesThroughTheTextFieldsInOrderAndTheUnderlineFollows)
{
    start();
    openAdd(BlockerAction::hideContent);
    ASSERT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
    // Tab goes from name to filter to selector, and Backtab steps back to the filter; the accent
    // moves with each stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(focusIs(formChild<QLineEdit>("urlFilterTextField")));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{false, true, false}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(focusIs(formChild<QLineEdit>("selectorTextField")));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{false, false, true}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(focusIs(formChild<QLineEdit>("urlFilterTextField")));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{false, true, false}));

    // Another control with the focus leaves every line plain.
    formChild<QPushButton>("cancelButton")->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(focusIs(formChild<QPushButton>("cancelButton")));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{false, false, false}));
}

TEST_F(RuleFormFocusTest, TabVisitsTheFormsControlsInTheirOrder)
{
    // Each stop by its object name, else by its text.
    const auto formStops = [&] {
        // Walks the focus chain and stops at the first widget outside the form. The expected lists
        // start after the name field, which holds the focus when the chain is read.
        std::vector<std::string> stops;
        for (QWidget* stop : qmtest::focusChain()) {
            if (!form().isAncestorOf(stop)) {
                break;
            }
            const auto* button = qobject_cast<QAbstractButton*>(stop);
            // A stop with an object name is listed by that name, an unnamed button by its text
            // (such as All or Document), and anything else by its class name.
            stops.push_back(!stop->objectName().isEmpty() ? stop->objectName().toStdString()
                            : button                      ? button->text().toStdString()
                                                          : stop->metaObject()->className());
        }
        return stops;
    };
    // Chooses the specific types of both kinds: their cells take the focus too.
    const auto chooseSpecificTypes = [&] {
        // Both sections have a Specific choice. Clicking it makes each type's choice a stop of its
        // own, as the second case lists.
        for (const char* section : {"resourceStackView", "loadStackView"}) {
            for (auto* choice :
                 form().findChild<QWidget*>(section)->findChildren<QRadioButton*>()) {
                if (choice->text() == "Specific") {
                    choice->click();
                }
            }
        }
    };
    using Stops = std::vector<std::string>;
    // The website table and its two buttons, stops in every kind of form below.
    const Stops websites{"domainTableView", "addDomainButton", "importWebsitesButton"};
    const auto join = [](std::initializer_list<Stops> parts) {
        Stops all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    // With all types, the blockContent form has both All choices after the format button and ends
    // with createButton; with specific types, each type follows its All. hideContent adds the
    // selector field, and blockWebsites has only the website stops and cancel. createButton is a
    // stop only in the first case: a disabled button takes no focus, and the hideContent form
    // opens with it disabled.
    const struct {
        BlockerAction action;
        bool specificTypes;
        Stops stops;
    } cases[] = {
        {BlockerAction::blockContent, false,
         join({{"urlFilterTextField", "filterInfoButton", "All", "All"},
               websites,
               {"domainFilterPopupButton", "cancelButton", "createButton"}})},
        {BlockerAction::blockContent, true,
         join({{"urlFilterTextField", "filterInfoButton", "All", "Document", "Font", "Image",
                "Media", "Pop-up", "Raw", "Script", "Style Sheet", "SVG", "All", "First Party",
                "Third Party"},
               websites,
               {"domainFilterPopupButton", "cancelButton"}})},
        {BlockerAction::hideContent, false,
         join({{"urlFilterTextField", "selectorTextField", "filterInfoButton"},
               websites,
               {"domainFilterPopupButton", "cancelButton"}})},
        {BlockerAction::blockWebsites, false, join({websites, {"cancelButton"}})},
    };
    start();
    for (const auto& c : cases) {
        // The action's raw value and the type flag together name the failing case.
        SCOPED_TRACE(qm::rawValue(c.action));
        SCOPED_TRACE(c.specificTypes);
        openAdd(c.action);
        if (c.specificTypes) {
            chooseSpecificTypes();
        }
        auto* name = form().findChild<QLineEdit*>("ruleNameTextField");
        // The chain is read from the name field, so every case starts at the same stop.
        name->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focusIs(name));
        EXPECT_EQ(formStops(), c.stops);
        // Cancel closes the form before the next case opens its own.
        form().findChild<QPushButton*>("cancelButton")->click();
        settle();
    }
}

TEST_F(RuleFormFocusTest, ReturnSavesAndTheFocusGoesBackToTheList)
{
    start();
    openAdd(BlockerAction::blockContent);
    ASSERT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
    // The name field opens holding New Custom Rule, so the typed words are appended, giving New
    // Custom Rule By Keyboard.
    QTest::keyClicks(formChild<QLineEdit>("ruleNameTextField"), QStringLiteral(" By Keyboard"));
    QTest::keyClick(formChild<QLineEdit>("ruleNameTextField"), Qt::Key_Return);
    // Waits up to 20 seconds for the save; the form closing is the sign that it has finished.
    ASSERT_TRUE(qmtest::waitUntil([&] { return !m_hub->crAdd(); }, std::chrono::seconds(20)));
    settle();
    // The new rule joins the two rules from start at row 0 and is selected.
    ASSERT_EQ(list().model()->rowCount(), 3);
    EXPECT_EQ(list().model()->rule(0)->ruleName(), "New Custom Rule By Keyboard");
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(focusIs(listTable()));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{false, false, false}));

    // An edit saved the same way.
    pane().editCustomRule();
    settle();
    ASSERT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
    QTest::keyClicks(formChild<QLineEdit>("ruleNameTextField"), QStringLiteral(" Again"));
    // Enter, the keypad key, saves the same way Return does.
    QTest::keyClick(formChild<QLineEdit>("ruleNameTextField"), Qt::Key_Enter);
    ASSERT_TRUE(qmtest::waitUntil([&] { return !m_hub->crAdd(); }, std::chrono::seconds(20)));
    settle();
    const auto saved = list().model()->rule(0);
    EXPECT_EQ(saved->ruleName(), "New Custom Rule By Keyboard Again");
    // The edit is written in the background.
    EXPECT_TRUE(qmtest::waitUntil([&] {
        return m_stores.data().getCustomRule(saved->ruleID().value_or("")).value()->ruleName() ==
               saved->ruleName();
    }));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(focusIs(listTable()));
}

TEST_F(RuleFormFocusTest, ReturnWithTheButtonDisabledSavesNothing)
{
    start();
    openAdd(BlockerAction::hideContent);
    // The hideContent form opens with createButton disabled, so Return in the name field must
    // neither save nor close the form.
    ASSERT_FALSE(formChild<QPushButton>("createButton")->isEnabled());
    QTest::keyClick(formChild<QLineEdit>("ruleNameTextField"), Qt::Key_Return);
    settle();
    EXPECT_TRUE(m_hub->crAdd());
    // The hub's dataWrapperUses count stays at zero when nothing is saved.
    EXPECT_EQ(m_hub->dataWrapperUses(), 0);
}

TEST_F(RuleFormFocusTest, CancelGivesTheFocusBackToTheList)
{
    start();
    openAdd(BlockerAction::blockContent);
    ASSERT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
    formChild<QPushButton>("cancelButton")->click();
    settle();
    EXPECT_FALSE(m_hub->crAdd());
    EXPECT_TRUE(focusIs(listTable()));
}

TEST_F(RuleFormFocusTest, TheFirstRuleOfAnEmptyListTakesTheFocus)
{
    // Starts with no rules, so the saved rule becomes the only row.
    start({});
    openAdd(BlockerAction::blockContent);
    ASSERT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
    // Return saves at once under the default name; nothing is typed first.
    QTest::keyClick(formChild<QLineEdit>("ruleNameTextField"), Qt::Key_Return);
    ASSERT_TRUE(qmtest::waitUntil([&] { return !m_hub->crAdd(); }, std::chrono::seconds(20)));
    settle();
    ASSERT_EQ(list().model()->rowCount(), 1);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(focusIs(listTable()));
}

TEST_F(RuleFormFocusTest, TheWebsitePopoverTakesTypingAndReturn)
{
    start();
    openAdd(BlockerAction::blockContent);
    ASSERT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
    // A mouse click opens the website popover, and its entry field takes the focus as it opens.
    QTest::mouseClick(formChild<QToolButton>("addDomainButton"), Qt::LeftButton);
    ASSERT_TRUE(qmtest::waitUntil([&] {
        return form().findChild<qm::Popover*>() && form().findChild<qm::Popover*>()->isVisible();
    }));
    auto* entry = form().findChild<qm::Popover*>()->findChild<qm::CRDomainAddViewController*>();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(focusIs(entry->domainTextField()));

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Example.com"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(qmtest::waitUntil([&] { return !form().findChild<qm::Popover*>(); }));
    // One domain is added: typed as Example.com, it is found as example.com, so the entry is
    // stored in lower case.
    ASSERT_EQ(form().domains().size(), 1u);
    EXPECT_NE(form().domains().front().find("example.com"), std::string::npos);
    // That Return was the popover's: the rule is not saved, and the window's
    // focus is in the form again (the offscreen platform leaves no window
    // active once a popup closes, so the window is activated here).
    EXPECT_TRUE(m_hub->crAdd());
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    EXPECT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
}

// The format's popover takes the focus from its button as it opens, so that
// a screen reader tells its first control, and gives it back as it closes.
TEST_F(RuleFormFocusTest, TheFormatPopoverTakesTheFocusAndGivesItBackToItsButton)
{
    start();
    openAdd(BlockerAction::blockContent);
    auto* format = formChild<QToolButton>("filterInfoButton");
    format->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focusIs(format));

    // Space on the focused button opens the popover, as it would for a keyboard user.
    QTest::keyClick(format, Qt::Key_Space);
    ASSERT_TRUE(qmtest::waitUntil([&] {
        return form().findChild<qm::Popover*>() && form().findChild<qm::Popover*>()->isVisible();
    }));
    auto* formats = form().findChild<qm::Popover*>()->findChild<QComboBox*>("filterURLPopupButton");
    ASSERT_NE(formats, nullptr);
    // The URL format list inside the popover takes the focus from the button.
    EXPECT_TRUE(focusIs(formats));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(qmtest::waitUntil([&] { return !form().findChild<qm::Popover*>(); }));
    // The offscreen platform leaves no window active once a popup closes.
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    EXPECT_TRUE(focusIs(format));
    EXPECT_TRUE(m_hub->crAdd()) << "Escape in the popover leaves the form open";
}

// Escape in the format popover's open list closes the list only.
TEST_F(RuleFormFocusTest, EscapeInTheFormatPopoversOpenListClosesOnlyTheList)
{
    start();
    openAdd(BlockerAction::blockContent);
    formChild<QToolButton>("filterInfoButton")->click();
    ASSERT_TRUE(qmtest::waitUntil([&] {
        return form().findChild<qm::Popover*>() && form().findChild<qm::Popover*>()->isVisible();
    }));
    // The popover deletes itself as it closes.
    const QPointer formats =
        form().findChild<qm::Popover*>()->findChild<QComboBox*>("filterURLPopupButton");
    ASSERT_TRUE(focusIs(formats));
    // Space opens the list, which Qt then reports as the active popup widget.
    QTest::keyClick(formats, Qt::Key_Space);
    ASSERT_TRUE(qmtest::waitUntil([&] { return formats->view()->isVisible(); }));
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);

    // Where the platform delivers the key: the open list's window.
    QTest::keyClick(list->windowHandle(), Qt::Key_Escape);

    settle();
    // If the popover had closed, the QPointer would be null, and this check would fail with its
    // message instead of touching a deleted widget.
    ASSERT_NE(formats, nullptr) << "the popover closed with the list";
    // The list is closed, but the popover's window is still shown.
    EXPECT_FALSE(formats->view()->isVisible());
    EXPECT_TRUE(formats->window()->isVisible());
}

TEST_F(RuleFormFocusTest, ReturnInTheWebsitePopoverAddsWhicheverControlHasTheFocus)
{
    start();
    openAdd(BlockerAction::blockContent);
    // Each pass opens the popover again, types a website named after the control, and presses
    // Return on that control. All three passes add a website.
    for (const char* control : {"subdomainButton", "cancelButton", "addButton"}) {
        SCOPED_TRACE(control);
        QTest::mouseClick(formChild<QToolButton>("addDomainButton"), Qt::LeftButton);
        ASSERT_TRUE(qmtest::waitUntil([&] {
            return form().findChild<qm::Popover*>() &&
                   form().findChild<qm::Popover*>()->isVisible();
        }));
        auto* entry = form().findChild<qm::Popover*>()->findChild<qm::CRDomainAddViewController*>();
        ASSERT_NE(entry, nullptr);
        // Names such as subdomainButton.example and cancelButton.example keep the three websites
        // apart.
        QTest::keyClicks(entry->domainTextField(), QStringLiteral("%1.example").arg(control));
        auto* focused = entry->findChild<QWidget*>(QString::fromLatin1(control));
        ASSERT_NE(focused, nullptr);
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focusIs(focused));
        QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_TRUE(qmtest::waitUntil([&] { return !form().findChild<qm::Popover*>(); }));
        // The window is activated again for the next pass, as no window is active once the popup
        // closes.
        m_page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    }
    EXPECT_EQ(form().domains().size(), 3u);
    EXPECT_TRUE(m_hub->crAdd()) << "Return in the popover saves no rule";
}

TEST_F(RuleFormFocusTest, EscapeCancelsTheFormAndGivesTheFocusBackToTheList)
{
    start();
    // Runs the add form first, then the edit form for the selected rule; the changes typed in each
    // are dropped.
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        if (editing) {
            pane().editCustomRule();
            settle();
        } else {
            openAdd(BlockerAction::blockContent);
        }
        ASSERT_TRUE(focusIs(formChild<QLineEdit>("ruleNameTextField")));
        QTest::keyClicks(formChild<QLineEdit>("ruleNameTextField"), QStringLiteral(" Changed"));
        // Escape is pressed in the filter field, not the name field, so it cancels from any field
        // of the form.
        formChild<QLineEdit>("urlFilterTextField")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(formChild<QLineEdit>("urlFilterTextField"), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(m_hub->crAdd());
        EXPECT_TRUE(focusIs(listTable()));
        // Checked after both passes, so the count covers both the add and the edit.
        EXPECT_EQ(m_hub->dataWrapperUses(), 0) << "nothing saved";
    }
}

TEST_F(RuleFormFocusTest, AClickBesideTheControlsLeavesTheFocusInItsField)
{
    start();
    openAdd(BlockerAction::blockContent);
    formChild<QLineEdit>("urlFilterTextField")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focusIs(formChild<QLineEdit>("urlFilterTextField")));
    // A caption label beside the website controls; clicking it must not take the focus, or the
    // accent, from the filter field.
    auto* caption = form().findChild<QLabel*>("domainNameTextField");
    ASSERT_NE(caption, nullptr);
    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_TRUE(focusIs(formChild<QLineEdit>("urlFilterTextField")));
    EXPECT_EQ(accentedLines(), (std::vector<bool>{false, true, false}));
}

TEST_F(RuleFormFocusTest, EscapeClosesThePopoverAndAddsNothing)
{
    start();
    openAdd(BlockerAction::blockContent);
    QTest::mouseClick(formChild<QToolButton>("addDomainButton"), Qt::LeftButton);
    ASSERT_TRUE(qmtest::waitUntil([&] {
        return form().findChild<qm::Popover*>() && form().findChild<qm::Popover*>()->isVisible();
    }));
    // The typed a.com is dropped: Escape closes the popover without adding it, and the form stays
    // open.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a.com"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(qmtest::waitUntil([&] { return !form().findChild<qm::Popover*>(); }));
    EXPECT_TRUE(form().domains().empty());
    EXPECT_TRUE(m_hub->crAdd());
}

} // namespace
