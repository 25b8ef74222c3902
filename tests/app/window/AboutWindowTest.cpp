// The About window over a hub of real stores: its title and frame, its
// version line and links, and its copyright line and contact page in a
// right-to-left interface.

#include "app/window/AboutWindow.h"

#include "WindowTestSupport.h"
#include "app/shell/ApplicationLanguage.h"
#include "platform/BuildInfo.h"
#include "platform/Bundle.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class AboutWindowTest : public qmtest::WindowTest {};

TEST_F(AboutWindowTest, AFixedWindowTitledAboutThatCanOnlyBeClosed)
{
    qm::AboutWindow window(windowHub());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About"));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    qm::PageHub* const hub = &windowHub();
    // The page's controller is the same hub the window was built with.
    EXPECT_EQ(window.aboutViewController()->appController(), hub);
}

TEST_F(AboutWindowTest, TheCopyrightLineReadsRightToLeftInArabic)
{
    const qm::ApplicationLanguage arabic("ar");
    ASSERT_TRUE(arabic.hasTranslation());
    qm::AboutWindow window(windowHub());
    const QString copyright = window.aboutViewController()->copyrightTextField()->text();
    EXPECT_TRUE(copyright.contains(QStringLiteral("جميع الحقوق محفوظة")))
        << copyright.toStdString();
    // The maker's Latin name comes first in the line, but the line reads
    // right to left.
    EXPECT_TRUE(copyright.isRightToLeft());
}

TEST_F(AboutWindowTest, TheVersionLineNamesTheBundlesShortVersion)
{
    // The expected line is built from the bundle's own short version, so the check follows
    // whatever version the bundle holds.
    const auto version = platform::Bundle::infoDictionaryValue("CFBundleShortVersionString");
    ASSERT_TRUE(version);
    ASSERT_FALSE(version->empty());
    const qm::AboutWindow window(windowHub());
    EXPECT_EQ(window.aboutViewController()->quillmereVersionTextField()->text(),
              QString::fromStdString("Version " + *version));
}

TEST_F(AboutWindowTest, TheRateLinkIsHiddenWithItsStoreAddressSetAndRatesThroughTheHub)
{
    qm::AboutWindow window(windowHub());
    window.showWindow();
    auto* page = window.aboutViewController();
    const auto* rate = page->rateLinkField();
    // The rate link is hidden even though its text and address are set.
    EXPECT_TRUE(rate->isHidden());
    EXPECT_EQ(rate->text(), QStringLiteral("Rate on the App Store"));
    EXPECT_EQ(rate->url(),
              QStringLiteral("macappstore://apps.apple.com/app/id1590324768?action=write-review"));
    EXPECT_TRUE(page->contactLinkField()->isVisible());

    // rateAction opens, through the hub, a web address with another scheme, not the link's own
    // address.
    page->rateAction();
    EXPECT_EQ(
        m_urlOpener->urls(),
        std::vector<std::string>{"https://apps.apple.com/app/id1590324768?action=write-review"});
}

TEST_F(AboutWindowTest, TheContactLinkOpensTheArabicPageRightToLeft)
{
    const QString site = QString::fromLatin1(platform::build_info::kMakerSite);
    {
        const qm::AboutWindow window(windowHub());
        EXPECT_EQ(window.aboutViewController()->contactLinkField()->url(),
                  site + QStringLiteral("app/contact/"));
    }
    const qm::ApplicationLanguage arabic("ar");
    const qm::AboutWindow window(windowHub());
    // Under Arabic, the contact page gains the language's path segment ahead of app/contact/.
    EXPECT_EQ(window.aboutViewController()->contactLinkField()->url(),
              site + QStringLiteral("ar/app/contact/"));
}

TEST_F(AboutWindowTest, AClickOnTheContactLinkOpensItsPageThroughTheHub)
{
    qm::AboutWindow window(windowHub());
    window.showWindow();
    auto* contact = window.aboutViewController()->contactLinkField();
    // The click waits until showWindow has made the link visible.
    ASSERT_TRUE(qmtest::waitUntil([&] { return contact->isVisible(); }));
    QTest::mouseClick(contact, Qt::LeftButton);
    EXPECT_EQ(m_urlOpener->urls(), std::vector<std::string>{contact->url().toStdString()});
}

TEST(InterfaceDirectionTest, ALineOfTheOtherDirectionStartsWithTheInterfacesMark)
{
    const QString latinFirst = QStringLiteral("© 2024 Maker. جميع الحقوق محفوظة.");
    // Under the default language, the line comes back unchanged.
    EXPECT_EQ(qm::inInterfaceDirection(latinFirst), latinFirst);
    {
        const qm::ApplicationLanguage arabic("ar");
        // Under Arabic, a line that starts with Latin text is made to read right to left, while a
        // line already in Arabic comes back unchanged.
        EXPECT_TRUE(qm::inInterfaceDirection(latinFirst).isRightToLeft());
        EXPECT_EQ(qm::inInterfaceDirection(QStringLiteral("حول")), QStringLiteral("حول"));
    }
    // An empty string stays empty once the Arabic language is gone.
    EXPECT_EQ(qm::inInterfaceDirection(QString()), QString());
}

} // namespace
