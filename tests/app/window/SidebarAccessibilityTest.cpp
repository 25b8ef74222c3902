// The profile sidebar as a screen reader reads it.

#include "WindowTestSupport.h"
#include "app/window/ProfileSidebar.h"
#include "app/window/ProfileTableView.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace {

class SidebarAccessibilityTest : public qmtest::WindowTest {
protected:
    // openWindow starts the hub first when none is running, so each test here begins with the main
    // window shown.
    SidebarAccessibilityTest() { openWindow(); }
};

TEST_F(SidebarAccessibilityTest, ProfileRowsReportTheExtentTheyAreDrawnIn)
{
    auto& sidebar = *window().sidebar();
    // Two new profiles beside the one already listed give the three rows that the child count is
    // checked against.
    sidebar.newProfile();
    sidebar.newProfile();
    auto* table = sidebar.tableView();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Profiles");
    ASSERT_EQ(accessible->childCount(), 3);
    // Mapped to global coordinates, because each row's accessible rect is compared in screen
    // coordinates.
    const QRect viewport(table->viewport()->mapToGlobal(QPoint(0, 0)), table->viewport()->size());
    // Rows sized to the viewport differ from rows 400 wide only when the viewport is narrower than
    // that.
    ASSERT_LT(viewport.width(), 400) << "a sidebar narrower than the old rows";
    for (int row = 0; row < 3; ++row) {
        const QRect extent = accessible->child(row)->rect();
        EXPECT_EQ(extent.width(), viewport.width()) << row;
        EXPECT_TRUE(viewport.contains(extent.topLeft())) << row;
        EXPECT_EQ(extent.height(), 60) << row;
    }
}

} // namespace
