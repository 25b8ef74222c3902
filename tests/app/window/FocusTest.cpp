/*
 * Checks the window's focus rule: the profile list keeps keyboard focus when page items, switches
 * and a plain text field are clicked, and gives it to a text field only while the interface state
 * says a custom rule is being added or a profile renamed. The fixture opens the window, adds a
 * line edit to the custom rules page, shows that page and focuses the sidebar's table, so every
 * test starts with the list holding focus. makeFirstResponder is tested directly as well, where
 * its return value tells whether the move was allowed.
 */
#include "WindowTestSupport.h"
#include "app/window/CustomWindow.h"
#include "app/window/DetailViewController.h"
#include "app/window/OptionPage.h"
#include "app/window/ProfileTableView.h"
#include "app/window/ProfileViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using qm::CurrentScene;
using qmtest::waitUntil;

class FocusTest : public qmtest::WindowTest {
protected:
    FocusTest()
    {
        openWindow();
        // A text field on a page, as the editor and the sidebar's rename have.
        m_field = new QLineEdit;
        detail().crViewController()->layout()->addWidget(m_field);
        detail().showCRView();
        list()->setFocus();
        // Focus is checked only once the window is active, because hasFocus reads the
        // application's focus widget, which an inactive window does not hold.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window().window()));
        EXPECT_TRUE(waitUntil([this] { return list()->hasFocus(); }));
    }

    QWidget* list() { return window().sidebar()->tableView(); }

    QLineEdit* m_field = nullptr;
};

TEST_F(FocusTest, ClicksOnPageItemsAndSwitchesLeaveTheFocusInTheProfileList)
{
    selectOtherProfile();
    QTest::mouseClick(detail().pageButton(CurrentScene::at), Qt::LeftButton);
    EXPECT_EQ(detail().currentScene(), static_cast<std::int64_t>(CurrentScene::at));
    EXPECT_TRUE(list()->hasFocus());

    auto* control = detail().atViewController()->switchNamed(u"atTrackingSwitch");
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_TRUE(control->checked());
    EXPECT_TRUE(list()->hasFocus());
    waitForRuleJobs();
}

TEST_F(FocusTest, ATextFieldTakesTheFocusFromTheListOnlyWhileARuleIsAddedOrAProfileRenamed)
{
    const struct {
        bool crAdd;
        bool renameProfile;
        bool taken;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const auto& c : cases) {
        // Focus goes back to the list each round, so a field that took it in the previous case
        // does not carry it over.
        list()->setFocus();
        interfaceState().setCrAdd(c.crAdd);
        interfaceState().setRenameProfile(c.renameProfile);

        QTest::mouseClick(m_field, Qt::LeftButton);

        EXPECT_EQ(m_field->hasFocus(), c.taken) << c.crAdd << c.renameProfile;
        EXPECT_EQ(list()->hasFocus(), !c.taken) << c.crAdd << c.renameProfile;
    }
}

TEST_F(FocusTest, MakeFirstResponderAnswersWhetherTheRuleLetsTheFocusMove)
{
    auto* window = this->window().window();
    auto* control = detail().atViewController()->switchNamed(u"atSwitch");

    // With no flag set, both moves away from the list are refused and return false, for a text
    // field and for a switch alike.
    EXPECT_FALSE(window->makeFirstResponder(m_field));
    EXPECT_FALSE(window->makeFirstResponder(control));
    EXPECT_TRUE(list()->hasFocus());

    interfaceState().setCrAdd(true);
    EXPECT_TRUE(window->makeFirstResponder(m_field));
    EXPECT_TRUE(m_field->hasFocus());
    // Away from the list, the rule lets anything take it.
    EXPECT_TRUE(window->makeFirstResponder(list()));
    EXPECT_TRUE(list()->hasFocus());
}

} // namespace
