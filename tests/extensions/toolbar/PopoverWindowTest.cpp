/*
 * Drives the real toolbar popover through the ToolbarPopoverTest fixture: start brings up the
 * controller and open shows the popover, while m_host plays the browser side, recording commands
 * such as popoverClosed and delivering hooks like popoverDidClose and popoverWillShow. The tests
 * check that the popover tells the browser only when it closes by itself, that Escape in a nested
 * list stays local, where it sits without a button rectangle, that the named-control hooks work
 * from another thread, and that screen readers find it. settle lets pending work finish before
 * commands are counted.
 */
#include "ToolbarPopoverFixture.h"
#include "extensions/toolbar/ExtensionButton.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "extensions/toolbar/SafariExtensionHandler.h"
#include "platform/DelayedDispatch.h"
#include "support/qt/QtTestSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

namespace PopoverPanel = qm::PopoverPanel;
using qmtest::Json;
using qmtest::ToolbarPopoverTest;

// Empty subclass that gives the fixture's tests this suite name.
class PopoverWindowTest : public ToolbarPopoverTest {};

// Each way the popover closes itself hides it and sends popoverClosed once; the browser's
// answering popoverDidClose must not send a second.
TEST_F(PopoverWindowTest, ClosingByItselfTellsTheBrowser)
{
    const struct {
        const char* name;
        std::function<void(qm::ExtensionPopover&)> close;
    } cases[] = {
        {"Escape",
         [](qm::ExtensionPopover& popover) { QTest::keyClick(&popover, Qt::Key_Escape); }},
        {"a click elsewhere",
         [](qm::ExtensionPopover& popover) {
             QTest::mouseClick(&popover, Qt::LeftButton, {}, QPoint(-40, 200));
         }},
        {"a click beside the arrow",
         [](qm::ExtensionPopover& popover) {
             // (3, 3) is inside the widget's rectangle but off the drawn arrow, so it must count
             // as a click elsewhere.
             QTest::mouseClick(&popover, Qt::LeftButton, {}, QPoint(3, 3));
         }},
    };
    for (const auto& c : cases) {
        start();
        open();
        c.close(m_controller->popover());
        EXPECT_FALSE(m_controller->popover().isVisible()) << c.name;
        ASSERT_TRUE(qmtest::waitForCommandsOf(*m_host, "popoverClosed", 1)) << c.name;
        // The browser answers with its hook, which ends the open state.
        m_host->popoverDidClose();
        ASSERT_TRUE(qmtest::waitUntil([&] { return !m_controller->popoverVisible(); }));
        settle();
        EXPECT_EQ(qmtest::commandsOf(*m_host, "popoverClosed").size(), 1u) << c.name;
    }
}

// Escape in the open profile list closes the list only: the popover stays on
// its profile panel, and the browser is told nothing.
TEST_F(PopoverWindowTest, EscapeInTheOpenProfileListClosesOnlyTheList)
{
    start();
    open();
    m_controller->showExtensionView(PopoverPanel::profile, false);
    QComboBox& list = *outlets().profilePopupButton;
    list.addItems({"Default Profile", "Work"});
    m_controller->popover().activateWindow();
    list.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(qmtest::waitUntil([&] { return list.hasFocus(); }));
    // Space on the focused combo box opens its list as a popup window.
    QTest::keyClick(&list, Qt::Key_Space);
    ASSERT_TRUE(qmtest::waitUntil([&] { return list.view()->isVisible(); }));
    QWidget* open = QApplication::activePopupWidget();
    ASSERT_NE(open, nullptr);

    // Where the platform delivers the key: the open list's window.
    QTest::keyClick(open->windowHandle(), Qt::Key_Escape);

    EXPECT_TRUE(qmtest::waitUntil([&] { return !list.view()->isVisible(); }));
    settle();
    EXPECT_TRUE(m_controller->popover().isVisible());
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::profile);
    EXPECT_TRUE(qmtest::commandsOf(*m_host, "popoverClosed").empty());
}

TEST_F(PopoverWindowTest, AClickInsideKeepsItOpen)
{
    start();
    open();
    QTest::mouseClick(static_cast<QWidget*>(outlets().statusHeaderLabel), Qt::LeftButton,
                      Qt::KeyboardModifiers(), QPoint(5, 5));
    settle();
    EXPECT_TRUE(m_controller->popover().isVisible());
    EXPECT_TRUE(qmtest::commandsOf(*m_host, "popoverClosed").empty());
}

// When the browser closes it through popoverDidClose, no popoverClosed command goes back.
TEST_F(PopoverWindowTest, ClosedByTheBrowserItSaysNothing)
{
    start();
    open();
    m_host->popoverDidClose();
    ASSERT_TRUE(qmtest::waitUntil(
        [&] { return !m_controller->popoverVisible() && !m_controller->popover().isVisible(); }));
    settle();
    EXPECT_TRUE(qmtest::commandsOf(*m_host, "popoverClosed").empty());
}

// popoverWillShow with an empty payload gives no button rectangle, so the popover is centred
// across the screen's available area, arrowX is empty, and the outline has no point near the top
// centre where an arrow would be.
TEST_F(PopoverWindowTest, WithoutAButtonRectangleItIsCentredOnTheScreen)
{
    start();
    m_host->popoverWillShow(1, Json());
    ASSERT_TRUE(qmtest::waitUntil([&] { return m_controller->popover().isVisible(); }));
    const auto& popover = m_controller->popover();
    const QRect screen = popover.screen()->availableGeometry();
    EXPECT_EQ(popover.geometry().center().x(), screen.center().x());
    EXPECT_FALSE(popover.arrowX());
    EXPECT_FALSE(popover.outline().contains(QPointF(popover.width() / 2.0, 2)))
        << "no arrow above the body";
}

// popoverClick and popoverSelect are called through offMainThread and return true only when the
// named control exists, sits on the visible panel and is enabled, or when the index is within the
// list.
TEST_F(PopoverWindowTest, TestHooksWorkControlsByName)
{
    start();
    const auto opener = std::make_shared<qmtest::RecordingURLOpener>();
    m_controller->setURLOpener(opener);
    open();
    const auto click = [&](const std::string& control) {
        return qmtest::offMainThread<std::optional<Json>>(
            [&] { return m_host->popoverClick(control); });
    };
    EXPECT_EQ(click("appButton"), Json(true));
    EXPECT_EQ(click("noSuchControl"), Json(false));
    EXPECT_EQ(click("profileDoneButton"), Json(false)) << "on a hidden panel";
    outlets().blockButton->setEnabled(false);
    EXPECT_EQ(click("blockButton"), Json(false)) << "disabled";

    m_controller->showExtensionView(PopoverPanel::profile, false);
    outlets().profilePopupButton->addItems({"Default Profile", "Work"});
    const auto select = [&](std::int64_t index) {
        return qmtest::offMainThread<std::optional<Json>>(
            [&] { return m_host->popoverSelect("profilePopupButton", index); });
    };
    // Two entries, so 1 selects Work and 2 is out of range.
    EXPECT_EQ(select(1), Json(true));
    EXPECT_EQ(outlets().profilePopupButton->currentIndex(), 1);
    EXPECT_EQ(select(2), Json(false));

    // popoverState reports the open flag, the frame, the arrow and each uniquely named control's
    // visibility, text, image, entries and state.
    const auto state =
        qmtest::offMainThread<std::optional<Json>>([&] { return m_host->popoverState(); });
    ASSERT_TRUE(state && state->is_object());
    EXPECT_EQ((*state)["open"], true);
    EXPECT_EQ((*state)["frame"]["y"], 50);
    // The arrow's x inside the frame plus the frame's x must give 518, so the arrow's screen
    // position stays fixed wherever the frame lands.
    EXPECT_EQ((*state)["arrowX"], 518 - (*state)["frame"]["x"].get<int>());
    const auto& controls = (*state)["controls"];
    EXPECT_EQ(controls["profileStackView"]["visible"], true);
    EXPECT_EQ(controls["mainStackView"]["visible"], false);
    EXPECT_EQ(controls["profileDoneButton"]["text"], "Activate");
    EXPECT_EQ(controls["profilePopupButton"]["entries"], Json({"Default Profile", "Work"}));
    EXPECT_EQ(controls["profilePopupButton"]["selected"], 1);
    EXPECT_EQ(controls["statusButton"]["text"], "Turn Off Content Blocking");
    EXPECT_EQ(controls["statusButton"]["image"], "ext_status_on");
    EXPECT_EQ(controls["blockButton"]["enabled"], false);
    EXPECT_EQ(controls["reloadProgressIndicator"]["animating"], false);
    EXPECT_FALSE(controls.contains("nameTextField")) << "names shared by several controls";

    EXPECT_EQ(click("profileCancelButton"), Json(true));
    EXPECT_EQ(m_controller->visiblePanel(), PopoverPanel::main) << "the button's action ran";
    // The opener records the URL from the appButton row clicked at the start, whose action waited
    // out the row's flash delay.
    EXPECT_TRUE(qmtest::waitUntil([&] { return opener->urls().size() == 1; }))
        << "the row's action ran";
}

// With the clock held, the hook's click fires nothing until 0.09 plus 0.15 = 0.24 s have passed,
// the same delay as a pointer click.
TEST_F(PopoverWindowTest, ARowClickedThroughTheHookFiresItsActionAfterTheDelay)
{
    platform::ManualDispatchClock clock;
    start();
    open();
    int fired = 0;
    outlets().appButton->setAction([&] { ++fired; });
    EXPECT_EQ(qmtest::offMainThread<std::optional<Json>>(
                  [&] { return m_host->popoverClick("appButton"); }),
              Json(true));
    EXPECT_EQ(fired, 0);
    clock.advance(0.09);
    QApplication::processEvents();
    clock.advance(0.15);
    QApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

// setTransient switches between the two window forms; in both, the accessible tree must show a
// named Window whose parent is the Application, reachable from it by index, with the content view
// as its first child.
TEST_F(PopoverWindowTest, AScreenReaderFindsANamedWindowOfTheApplication)
{
    start();
    open();
    auto& popover = m_controller->popover();
    // The popup, and the window that lets the page take the clicks.
    for (const bool transient : {true, false}) {
        popover.setTransient(transient);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&popover);
        ASSERT_TRUE(window) << transient;
        EXPECT_EQ(window->role(), QAccessible::Window) << transient;
        EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Quillmere Toolbar Button"))
            << transient;
        QAccessibleInterface* application = window->parent();
        ASSERT_TRUE(application) << transient;
        EXPECT_EQ(application->role(), QAccessible::Application) << transient;
        // Found walking down from the application too.
        const int index = application->indexOfChild(window);
        ASSERT_GE(index, 0) << transient;
        ASSERT_LT(index, application->childCount()) << transient;
        EXPECT_EQ(application->child(index), window) << transient;
        EXPECT_EQ(window->child(0)->object(), popover.contentView()) << transient;
    }
}

// The handler built from the controller hands that same controller back and gives it a presenter.
TEST_F(PopoverWindowTest, TheHandlerHandsTheBrowserItsController)
{
    start();
    qm::SafariExtensionHandler handler(m_controller);
    EXPECT_EQ(handler.popoverViewController(), m_controller);
    EXPECT_TRUE(m_controller->presenter());
}

} // namespace
