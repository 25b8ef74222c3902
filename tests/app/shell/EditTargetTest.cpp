/*
 * Checks that the edit focus followed by followEditFocus stays on the last editable widget while
 * the menu bar or a popup menu takes the keyboard focus. Because of this, editRoute still resolves
 * to that widget's EditTarget. One window with a menu bar and an EditableList serves both cases.
 */
#include "app/shell/EditTarget.h"

#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include <gtest/gtest.h>

namespace {

using qmtest::waitUntil;

// A list that takes the Edit menu's commands.
class EditableList final : public QListView, public qm::EditTarget {
public:
    // Accepts every command and does nothing with it: only the routing is under test.
    bool validateEditCommand(qm::EditCommand) const override { return true; }
    void performEditCommand(qm::EditCommand) override {}
};

// The menu bar and its menus take the focus while they are worked from the
// keyboard; the Edit menu's commands still go to the list that had it.
TEST(EditTargetTest, AMenuOrTheMenuBarWithTheFocusLeavesTheListTheTarget)
{
    // Installed before any focus moves, so that the application's focus changes are followed from
    // the start.
    qm::followEditFocus(*qApp);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QMenuBar;
    QMenu* menu = bar->addMenu(QStringLiteral("Edit"));
    menu->addAction(QStringLiteral("Copy"));
    layout->setMenuBar(bar);
    auto* list = new EditableList;
    layout->addWidget(list);
    window.show();
    window.activateWindow();
    // Focus changes take effect only in an active window, so the cases wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const struct {
        const char* holder;
        std::function<QWidget*()> takeFocus;
    } cases[] = {
        {"the menu bar",
         [&] {
             bar->setFocus(Qt::MenuBarFocusReason);
             return bar;
         }},
        {"a menu",
         [&] {
             menu->popup(bar->mapToGlobal(QPoint(0, bar->height())));
             menu->setFocus(Qt::PopupFocusReason);
             return menu;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        // Each case starts with the list focused, so the list is the widget remembered when the
        // holder takes the focus.
        list->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
        QWidget* holder = c.takeFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == holder; }));

        EXPECT_EQ(qm::editFocusWidget(), list);
        EXPECT_EQ(qm::editRoute(qm::editFocusWidget()).target, static_cast<qm::EditTarget*>(list));
        // Closes the popup opened by the menu case, so the next case starts without one.
        menu->hide();
    }
}

} // namespace
