/*
 * Checks which item a button's pop-up menu starts on, depending on how the button was pressed. The
 * fixture connects the button's pressed signal to pop the menu up below the button's bottom-left
 * corner, passing menuOpeningReason for the button, which decides whether the menu starts on its
 * first enabled item. One window, button and menu serve every case in turn, so each case closes
 * the menu and releases the button before the next one.
 */
#include "app/controls/MenuToolButton.h"

#include "app/controls/KeyboardContextMenu.h"
#include "support/qt/QtTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with a menu button whose press pops the menu up under it; the
// menu's first item is disabled, so the first it can start at is the second.
class MenuToolButtonTest : public testing::Test {
protected:
    // Waiting for the window to become active lets focus and key presses reach the button.
    MenuToolButtonTest()
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_button = new qm::MenuToolButton;
        m_button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(m_button);
        m_menu.addAction(QStringLiteral("Disabled"))->setEnabled(false);
        m_first = m_menu.addAction(QStringLiteral("First"));
        m_menu.addAction(QStringLiteral("Second"));
        // The menu is the context object, so the connection is dropped if the menu is destroyed
        // first.
        QObject::connect(m_button, &QToolButton::pressed, &m_menu, [this] {
            qm::popUpMenu(m_menu, m_button->mapToGlobal(QPoint(0, m_button->height())),
                          qm::menuOpeningReason(m_button));
        });
        m_window.show();
        m_window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    QWidget m_window;
    qm::MenuToolButton* m_button = nullptr;
    QMenu m_menu;
    QAction* m_first = nullptr;
};

// Space and the accessibility press start on First, skipping the disabled item, while a mouse
// press starts on no item. The last case repeats the mouse after the keyboard openings to show
// that their reason does not carry over.
TEST_F(MenuToolButtonTest, ItsMenuStartsAtTheFirstEnabledItemUnlessTheMouseOpenedIt)
{
    const struct {
        const char* way;
        std::function<void(qm::MenuToolButton&)> press;
        bool keyboard;
    } cases[] = {
        {"the space bar",
         [](qm::MenuToolButton& button) {
             button.setFocus(Qt::TabFocusReason);
             QTest::keyPress(&button, Qt::Key_Space);
         },
         true},
        {"the mouse",
         [](qm::MenuToolButton& button) { QTest::mousePress(&button, Qt::LeftButton); }, false},
        {"a screen reader",
         [](qm::MenuToolButton& button) {
             QAccessible::queryAccessibleInterface(&button)->actionInterface()->doAction(
                 QAccessibleActionInterface::pressAction());
         },
         true},
        {"the mouse after the keyboard",
         [](qm::MenuToolButton& button) { QTest::mousePress(&button, Qt::LeftButton); }, false},
    };
    for (const auto& c : cases) {
        c.press(*m_button);
        ASSERT_TRUE(qmtest::waitUntil([this] { return m_menu.isVisible(); })) << c.way;
        EXPECT_EQ(m_menu.activeAction(), c.keyboard ? m_first : nullptr) << c.way;
        m_menu.close();
        ASSERT_TRUE(qmtest::waitUntil([this] { return !m_menu.isVisible(); })) << c.way;
        // Whatever the press left down comes up.
        m_button->setDown(false);
    }
}

// menuOpeningReason gives Keyboard for a plain widget, for null and for a MenuToolButton that has
// never been pressed.
TEST(MenuOpeningReasonTest, AnyOpenerButAMenuToolButtonIsTheKeyboard)
{
    const QWidget plain;
    const qm::MenuToolButton button;
    EXPECT_EQ(qm::menuOpeningReason(&plain), QContextMenuEvent::Keyboard);
    EXPECT_EQ(qm::menuOpeningReason(nullptr), QContextMenuEvent::Keyboard);
    EXPECT_EQ(qm::menuOpeningReason(&button), QContextMenuEvent::Keyboard);
}

} // namespace
