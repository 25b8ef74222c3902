/*
 * Checks that the new-rule page stays in the light Aqua appearance, with the light palette's
 * window color for both its palette and its layer background, whether the application is dark or
 * light. It also checks that the page keeps the delegate pointer it is given, which starts as
 * null.
 */
#include "app/rules-editor/CRNewViewController.h"

#include "app/controls/SystemPalette.h"
#include "support/qt/QtTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A controller that shows the page.
class Shower final : public qm::CRNewViewControllerDelegate {};

TEST(CRNewViewControllerTest, ThePageTakesTheLightAppearanceWhateverTheApplications)
{
    // The reference color is taken once, before any appearance is switched, so both rounds compare
    // against the same light value.
    const QColor light = qm::systemPalette(false).color(QPalette::Window);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const qmtest::ScopedAppearance appearance(dark);
        qm::CRNewViewController page;
        EXPECT_EQ(page.viewAppearance(), "NSAppearanceNameAqua");
        EXPECT_EQ(page.palette().color(QPalette::Window), light);
        EXPECT_EQ(page.layerBackgroundColor(), light);
    }
}

TEST(CRNewViewControllerTest, ItHoldsTheControllerThatShowsIt)
{
    qm::CRNewViewController page;
    EXPECT_EQ(page.delegate(), nullptr);
    Shower shower;
    page.setDelegate(&shower);
    EXPECT_EQ(page.delegate(), &shower);
}

} // namespace
