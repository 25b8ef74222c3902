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
    for (const auto& c : cases) {
        EXPECT_EQ(qm::mainWindowFrame(c.screen, qm::kMainWindowSize), c.frame)
            << c.screen.width() << "x" << c.screen.height();
    }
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
        EXPECT_EQ(qm::descriptionWidths(c.width), c.widths) << c.width;
    }
}

} // namespace
