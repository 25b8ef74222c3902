/*
 * Tests a popover window that adds one background view behind its content, and a split view whose
 * divider colour follows the light or dark appearance and the hub's sidebar value. Each test
 * builds real widgets, shows them, and then checks the widget tree, the accessibility tree or
 * rendered pixels read with qmtest::pixelAt and compared with sameColor. ScopedAppearance and
 * ScopedHubAccess are declared inside each loop pass, so every case sets its own appearance and
 * hub values.
 */
#include "app/controls/ControlAccessibility.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomSplitView.h"
#include "app/controls/Popover.h"
#include "app/controls/PopoverView.h"
#include "app/controls/SystemPalette.h"
#include "support/qt/QtTestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Counts only direct children of the window, so the tests can compare with exactly 1 and catch a
// second background added on a later show.
int backgroundViews(QWidget& window)
{
    // findChildren returns a QList whose size() is qsizetype, hence the narrowing cast.
    return static_cast<int>(
        window.findChildren<qm::PopoverBackgroundView*>(QString(), Qt::FindDirectChildrenOnly)
            .size());
}

TEST(PopoverTest, OneBackgroundPerPopoverWindowAndNoneWithoutOne)
{
    qm::PopoverView loose;
    loose.show();
    EXPECT_TRUE(loose.findChildren<qm::PopoverBackgroundView*>().isEmpty());
    loose.hide();

    qm::Popover popover;
    auto* content = new qm::PopoverView;
    content->setMinimumSize(120, 60);
    popover.setContentView(content);
    popover.show();
    EXPECT_EQ(backgroundViews(popover), 1);
    popover.hide();
    // A second show must not add another background, so the count after hide and show stays 1.
    popover.show();
    EXPECT_EQ(backgroundViews(popover), 1);

    // Moved out of its window, the view adds nothing to the window it left.
    content->setParent(nullptr);
    // After setParent(nullptr) the popover no longer deletes the view with its children, so the
    // unique_ptr takes ownership and deletes it when the test ends.
    const std::unique_ptr<qm::PopoverView> detached(content);
    detached->show();
    EXPECT_EQ(backgroundViews(popover), 1);
    EXPECT_TRUE(detached->findChildren<qm::PopoverBackgroundView*>().isEmpty());
}

TEST(PopoverTest, TheLightAppearanceFillsBehindTheContentAndTheDarkKeepsTheMaterial)
{
    // The light case expects the literal fill QColor(252, 252, 254) and the dark case the system
    // window background, both sampled at (20, 20) inside the 120x60 content.
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        qm::Popover popover;
        auto* content = new qm::PopoverView;
        content->setMinimumSize(120, 60);
        popover.setContentView(content);
        popover.show();
        const QColor expected =
            dark ? qm::systemColor(qm::SystemColor::windowBackground) : QColor(252, 252, 254);
        EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(popover, {20, 20}), expected)) << dark;
    }
}

TEST(PopoverTest, AScreenReaderFindsAShownPopoverAsAWindowOfTheApplication)
{
    qm::installControlAccessibility();
    QWidget page;
    page.show();
    auto* popover = new qm::Popover(&page);
    auto* content = new qm::PopoverView;
    content->setMinimumSize(120, 60);
    popover->setContentView(content);
    popover->showRelativeToRect(QRect(0, 0, 10, 10), &page, Qt::BottomEdge);
    // Visibility is polled rather than asserted at once, so the test does not depend on
    // showRelativeToRect showing the popover synchronously.
    ASSERT_TRUE(qmtest::waitUntil([&] { return popover->isVisible(); }));

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(popover);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->role(), QAccessible::Window);
    QAccessibleInterface* application = window->parent();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->role(), QAccessible::Application);
    // The index must be in range and map back to the same interface, so indexOfChild and child
    // agree both ways.
    const int index = application->indexOfChild(window);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, application->childCount());
    EXPECT_EQ(application->child(index), window);

    // Closed, it is listed no more: its old index answers another window or
    // none.
    const int shown = application->childCount();
    popover->hide();
    EXPECT_EQ(application->indexOfChild(window), -1);
    EXPECT_EQ(application->childCount(), shown - 1);
    EXPECT_NE(application->child(index), window);
}

// Traced from the table: dark gives black for sidebar values 1 and 2, light with value 2 also
// gives black, and light with 1 or 0 gives QColor(197, 197, 199).
TEST(SplitViewTest, MainDividerByAppearanceAndSidebar)
{
    const QColor black(0, 0, 0);
    const QColor grey(197, 197, 199);
    const struct {
        bool dark;
        std::int64_t sidebarAppearance;
        QColor expected;
    } cases[] = {
        {true, 1, black}, {true, 2, black}, {false, 2, black}, {false, 1, grey}, {false, 0, grey},
    };
    for (const auto& c : cases) {
        const qmtest::ScopedAppearance appearance(c.dark);
        qmtest::ScopedHubAccess hub;
        // The sidebar value is set before the split view is built, so construction already sees
        // it.
        hub.access().sidebarAppearanceValue = c.sidebarAppearance;
        qm::CustomSplitView split;
        split.addWidget(new QLabel(QStringLiteral("sidebar")));
        split.addWidget(new QLabel(QStringLiteral("detail")));
        split.resize(300, 100);
        split.show();
        EXPECT_EQ(split.dividerColor(), c.expected) << c.dark << c.sidebarAppearance;
        EXPECT_DOUBLE_EQ(split.dividerThickness(), 1.0);
        // handle(1) sits between the two labels; its contents must be one pixel wide to match
        // dividerThickness, and that column is sampled in the middle row of the 100-pixel height.
        const QSplitterHandle* handle = split.handle(1);
        ASSERT_EQ(handle->contentsRect().width(), 1);
        const int x = handle->x() + handle->contentsRect().x();
        EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(split, {x, 50}), c.expected))
            << c.dark << c.sidebarAppearance;
    }
}

// With sidebar value 2 this divider is QColor(143, 143, 145) in light, unlike the main split
// view's black for the same value, and black in dark.
TEST(SplitViewTest, CustomRuleDividerByAppearance)
{
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        qmtest::ScopedHubAccess hub;
        hub.access().sidebarAppearanceValue = 2;
        const qm::CustomCRSplitView split;
        EXPECT_EQ(split.dividerColor(), dark ? QColor(0, 0, 0) : QColor(143, 143, 145));
    }
}

// No sidebar value is set, so the first sample is the grey; after value 2 and hub.changed() the
// same pixel must turn black without the view being shown again.
TEST(SplitViewTest, ADividerRepaintsWhenTheSidebarPreferenceChanges)
{
    qmtest::ScopedHubAccess hub;
    qm::CustomSplitView split;
    split.addWidget(new QLabel(QStringLiteral("sidebar")));
    split.addWidget(new QLabel(QStringLiteral("detail")));
    split.resize(300, 100);
    split.show();
    const int x = split.handle(1)->x() + split.handle(1)->contentsRect().x();
    EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(split, {x, 50}), QColor(197, 197, 199)));
    hub.access().sidebarAppearanceValue = 2;
    hub.changed();
    EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(split, {x, 50}), QColor(0, 0, 0)));
}

} // namespace
