#include "app/window/AboutWindow.h"

#include "WindowTestSupport.h"
#include "platform/BuildInfo.h"
#include "platform/Bundle.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

class AboutWindowTest : public qmtest::WindowTest {
protected:
    AboutWindowTest() { startHub(); }
};

// Sets the application's layout direction for its lifetime, then restores it.
class ScopedLayoutDirection {
public:
    explicit ScopedLayoutDirection(Qt::LayoutDirection direction)
        : m_previous(QGuiApplication::layoutDirection())
    {
        QGuiApplication::setLayoutDirection(direction);
    }
    ~ScopedLayoutDirection() { QGuiApplication::setLayoutDirection(m_previous); }
    ScopedLayoutDirection(const ScopedLayoutDirection&) = delete;
    ScopedLayoutDirection& operator=(const ScopedLayoutDirection&) = delete;

private:
    Qt::LayoutDirection m_previous;
};

TEST_F(AboutWindowTest, TheVersionLineNamesTheBundlesShortVersion)
{
    const auto version = platform::Bundle::infoDictionaryValue("CFBundleShortVersionString");
    ASSERT_TRUE(version);
    ASSERT_FALSE(version->empty());
    const qm::AboutWindow window(hub());
    EXPECT_EQ(window.aboutViewController()->quillmereVersionTextField()->text(),
              QString::fromStdString("Version " + *version));
}

TEST_F(AboutWindowTest, TheRateLinkIsHiddenWithItsStoreAddressSetAndRatesThroughTheHub)
{
    qm::AboutWindow window(hub());
    window.showWindow();
    auto* page = window.aboutViewController();
    const auto* rate = page->rateLinkField();
    EXPECT_TRUE(rate->isHidden());
    EXPECT_EQ(rate->text(), "Rate on the App Store");
    EXPECT_EQ(rate->url(), "macappstore://apps.apple.com/app/id1590324768?action=write-review");
    EXPECT_TRUE(page->contactLinkField()->isVisible());

    page->rateAction();
    EXPECT_EQ(
        m_urlOpener->urls(),
        std::vector<std::string>{"https://apps.apple.com/app/id1590324768?action=write-review"});
}

TEST_F(AboutWindowTest, TheContactLinkOpensTheArabicPageRightToLeft)
{
    const struct {
        Qt::LayoutDirection direction;
        const char* path;
    } cases[] = {
        {Qt::LeftToRight, "app/contact/"},
        {Qt::RightToLeft, "ar/app/contact/"},
    };
    for (const auto& c : cases) {
        const ScopedLayoutDirection direction(c.direction);
        const qm::AboutWindow window(hub());
        const auto* contact = window.aboutViewController()->contactLinkField();
        EXPECT_EQ(contact->text(), "Contact");
        EXPECT_EQ(contact->url(), QString::fromLatin1(platform::build_info::kMakerSite) + c.path);
    }
}

TEST_F(AboutWindowTest, TheWindowIsTitledAboutAndCanBeNeitherResizedNorMinimised)
{
    const qm::AboutWindow window(hub());
    EXPECT_EQ(window.windowTitle(), "About");
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

} // namespace
