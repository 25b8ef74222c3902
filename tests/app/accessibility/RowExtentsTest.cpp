// The rows of the profile and rule lists as a screen reader finds them on the
// screen: within their list, as wide as it, in the window the program shows.

#include "WindowTestSupport.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/window/DetailViewController.h"
#include "app/window/ProfileTableView.h"
#include "app/window/ProfileViewController.h"
#include "model/CustomRule.h"
#include "support/Stored.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qmtest::waitUntil;

// The fixture starts the hub, stores two custom rules named "one" and "two" for the selected
// profile, and opens the window on the custom rules page. Each test therefore starts with one
// profile in the sidebar and two rules in the data.
class RowExtentsTest : public qmtest::WindowTest {
protected:
    RowExtentsTest()
    {
        startHub();
        for (const char* ruleID : {"one", "two"}) {
            auto rule = std::make_shared<qm::CustomRule>();
            rule->setRuleID(ruleID);
            rule->setBlockerProfileID(*hub().selectedProfile()->blockerProfileID());
            rule->setRuleName(ruleID);
            rule->setFilter("ads");
            EXPECT_STORED(hub().dataWrapper().addCustomRulesDetails({rule}));
        }
        openWindow(&qm::makeCustomRulesPage);
        window().showWindow();
        // The tests read positions on the screen, so the fixture waits until the window is really
        // exposed before any test measures a row.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window().window()));
    }

    // Each row's extent on the screen, against the list's viewport.
    static void expectRowsWithin(QAbstractItemView& list, int rows)
    {
        // The list's accessible interface is what a screen reader walks; its children are the
        // rows, and their rects are in screen coordinates.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
        ASSERT_NE(accessible, nullptr);
        ASSERT_EQ(accessible->childCount(), rows);
        QWidget* viewport = list.viewport();
        // The viewport's rectangle in screen coordinates: for example a viewport at (100, 200) in
        // the window's screen space, 300 by 400 in size, gives the rectangle against which each
        // row's rect is compared.
        const QRect shown(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        for (int row = 0; row < rows; ++row) {
            const QRect extent = accessible->child(row)->rect();
            EXPECT_EQ(extent.width(), shown.width()) << row;
            // Every row must be 60 pixels high and exactly as wide as the viewport. Only its
            // top-left corner must lie inside, so a row cut off at the bottom still passes.
            EXPECT_EQ(extent.height(), 60) << row;
            EXPECT_TRUE(shown.contains(extent.topLeft())) << row;
        }
    }
};

TEST_F(RowExtentsTest, ProfileRowsLieWithinTheSidebar)
{
    auto& sidebar = *window().sidebar();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(sidebar.tableView());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Profiles");
    // Without this guard, rows as wide as the whole window would also pass the width check against
    // a sidebar that spanned the page.
    ASSERT_LT(sidebar.tableView()->viewport()->width(), 400) << "a sidebar narrower than a page";
    expectRowsWithin(*sidebar.tableView(), 1);
}

TEST_F(RowExtentsTest, RuleRowsLieWithinTheirList)
{
    detail().showCRView();
    auto& list = *window().window()->findChild<qm::CRViewController*>()->listViewController();
    // The rule list may fill after the page shows, so the test waits until the model holds both
    // stored rules before it measures.
    ASSERT_TRUE(waitUntil([&] { return list.model()->rowCount() == 2; }));
    expectRowsWithin(*list.tableView(), 2);
}

} // namespace
