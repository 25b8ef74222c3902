// The About window over a hub of real stores: its title and frame, and its
// copyright line in a right-to-left interface.

#include "app/window/AboutWindow.h"

#include "WindowTestSupport.h"
#include "app/shell/ApplicationLanguage.h"

#include <gtest/gtest.h>

namespace {

class AboutWindowTest : public qmtest::WindowTest {};

TEST_F(AboutWindowTest, AFixedWindowTitledAboutThatCanOnlyBeClosed)
{
    qm::AboutWindow window(startHub());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
}

TEST_F(AboutWindowTest, TheCopyrightLineReadsRightToLeftInArabic)
{
    const qm::ApplicationLanguage arabic("ar");
    ASSERT_TRUE(arabic.hasTranslation());
    qm::AboutWindow window(startHub());
    const QString copyright = window.aboutViewController()->copyrightTextField()->text();
    EXPECT_TRUE(copyright.contains(QStringLiteral("جميع الحقوق محفوظة")))
        << copyright.toStdString();
    // The maker's Latin name comes first in the line, but the line reads
    // right to left.
    EXPECT_TRUE(copyright.isRightToLeft());
}

TEST(InterfaceDirectionTest, ALineOfTheOtherDirectionStartsWithTheInterfacesMark)
{
    const QString latinFirst = QStringLiteral("© 2024 Maker. جميع الحقوق محفوظة.");
    EXPECT_EQ(qm::inInterfaceDirection(latinFirst), latinFirst);
    {
        const qm::ApplicationLanguage arabic("ar");
        EXPECT_TRUE(qm::inInterfaceDirection(latinFirst).isRightToLeft());
        EXPECT_EQ(qm::inInterfaceDirection(QStringLiteral("حول")), QStringLiteral("حول"));
    }
    EXPECT_EQ(qm::inInterfaceDirection(QString()), QString());
}

} // namespace
