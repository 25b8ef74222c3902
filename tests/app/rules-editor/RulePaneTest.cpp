// The detail pane's own controls on a shown page.

#include "EditorTestSupport.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The application's layout direction for its lifetime.
class ScopedLayoutDirection {
public:
    explicit ScopedLayoutDirection(Qt::LayoutDirection direction)
    {
        QGuiApplication::setLayoutDirection(direction);
    }
    ScopedLayoutDirection(const ScopedLayoutDirection&) = delete;
    ScopedLayoutDirection& operator=(const ScopedLayoutDirection&) = delete;
    ~ScopedLayoutDirection() { QGuiApplication::setLayoutDirection(m_previous); }

private:
    Qt::LayoutDirection m_previous = QGuiApplication::layoutDirection();
};

class RulePaneTest : public qmtest::EditorTest {
protected:
    qm::CRDetailViewController& pane()
    {
        return *m_page->splitViewController()->containerViewController()->crDetailViewController();
    }
};

TEST_F(RulePaneTest, TheAddMenuOpensAboveThePlusButtonOnItsLeadingEdge)
{
    addRules(kProfileID, {{"r0", "Rule"}});
    showPage();
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        const ScopedLayoutDirection layout(direction);
        settle();
        QToolButton& button = *pane().addButton();
        QMenu& menu = *pane().addMenu();
        ASSERT_TRUE(button.isEnabled());

        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_TRUE(qmtest::waitUntil([&] { return menu.isVisible(); }));
        const QRect shown = menu.geometry();
        const QRect anchor(button.mapToGlobal(QPoint(0, 0)), button.size());
        EXPECT_EQ(shown.bottom() + 1, anchor.top());
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(shown.left(), anchor.left());
        } else {
            EXPECT_EQ(shown.right(), anchor.right());
        }
        EXPECT_EQ(menu.actions().size(), 8);
        menu.close();
    }
}

} // namespace
