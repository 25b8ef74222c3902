/*
 * Table tests for three geometry functions: where the main window first appears, where a saved
 * frame is put back among the current screens, and how wide descriptions wrap. Each loop checks
 * one case per row and streams the input on failure.
 */
#include "app/window/WindowGeometry.h"

#include <gtest/gtest.h>

namespace {

using qm::DescriptionWidths;

TEST(WindowGeometryTest, TheWindowIsCentredAcrossAndFortyPointsAboveTheMiddle)
{
    const struct {
        QRect screen;
        QRect frame;
    } cases[] = {
        {QRect(0, 0, 1440, 900), QRect(255, 62, 930, 695)},
        {QRect(0, 0, 1920, 1080), QRect(495, 152, 930, 695)},
        // A second screen beside the first keeps its own origin.
        {QRect(1920, 0, 1280, 1024), QRect(2095, 124, 930, 695)},
        // Smaller than the window: it hangs over the edges.
        {QRect(0, 0, 800, 600), QRect(-65, -88, 930, 695)},
        // No screen at all.
        {QRect(), QRect(-465, -388, 930, 695)},
    };
    // Worked: 1440 by 900 gives x = (1440 − 930) / 2 = 255 and y = (900 − 695) / 2 − 40 = 62.5,
    // expected as 62; 800 by 600 gives y = −87.5, expected as −88, so halves go down, not toward
    // zero.
    for (const auto& c : cases) {
        EXPECT_EQ(qm::mainWindowFrame(c.screen, qm::kMainWindowSize), c.frame)
            << c.screen.width() << "x" << c.screen.height();
    }
}

TEST(WindowGeometryTest, ARestoredFrameIsPlacedOnTheScreenItOverlapsMost)
{
    const QList<QRect> screens = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1280, 1024)};
    const struct {
        const char* name;
        QRect frame;
        QRect placed;
    } cases[] = {
        {"inside the first screen", QRect(100, 80, 930, 695), QRect(100, 80, 930, 695)},
        {"inside the second screen", QRect(1500, 100, 930, 695), QRect(1500, 100, 930, 695)},
        {"mostly on the second", QRect(1300, 100, 930, 695), QRect(1440, 100, 930, 695)},
        {"over the bottom edge", QRect(100, 500, 930, 695), QRect(100, 205, 930, 695)},
        {"on a screen that is gone", QRect(4000, 2000, 930, 695), QRect(510, 205, 930, 695)},
        {"above and left of every screen", QRect(-2000, -900, 930, 695), QRect(0, 0, 930, 695)},
        {"larger than its screen", QRect(-10, -10, 1600, 1000), QRect(0, 0, 1440, 900)},
    };
    // A frame that overlaps no screen is expected at the first screen's far corner, 1440 − 930 =
    // 510 and 900 − 695 = 205, not on the nearer second one.
    for (const auto& c : cases) {
        EXPECT_EQ(qm::restoredFrame(c.frame, screens), c.placed) << c.name;
    }
    EXPECT_EQ(qm::restoredFrame(QRect(4000, 0, 930, 695), {}), QRect(4000, 0, 930, 695));
}

TEST(WindowGeometryTest, DescriptionsWrapAtTheWindowsWidthLessTheirMarginsNeverBelowZero)
{
    const struct {
        double width;
        DescriptionWidths widths;
    } cases[] = {
        {930, {610, 310}}, {1000, {680, 380}}, {620, {300, 0}}, {500, {180, 0}}, {0, {0, 0}},
    };
    for (const auto& c : cases) {
        // Each pair is the width less 320 and less 620: 500 gives 180 and −120, which is clamped
        // to 0.
        EXPECT_EQ(qm::descriptionWidths(c.width), c.widths) << c.width;
    }
}

} // namespace
