/*
 * Tests how themed views choose text colours, fills, image names and an appearance of their own
 * from the light or dark appearance, the hub's sidebar value, the system's first preferred
 * language and a rule's action. Most tests assign plain Qt widgets to a view's public members,
 * call setupColors() and read the results back with textColor and fillColor; others render and
 * sample pixels. Changes after construction arrive through ApplicationAppearance::instance().apply
 * or hub.changed(), which checks that the views follow them without being rebuilt.
 */
#include "app/controls/ThemedViews.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomView.h"
#include "app/controls/MainViewController.h"
#include "app/controls/SystemPalette.h"
#include "platform/System.h"
#include "support/qt/QtTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using qm::CustomColor;

// Leaves every other fact at its default and sets only the first preferred language, which the
// sidebar uses to choose its image.
platform::SystemFacts factsWithLanguage(const char* language)
{
    platform::SystemFacts facts;
    facts.firstPreferredLanguage = language;
    return facts;
}

TEST(ThemedViewsTest, SidebarByAppearancePreferenceAndLanguage)
{
    const QString vibrantDark = QString::fromLatin1(qm::kVibrantDarkAppearanceName);
    // Traced from the table: in light, value 1 gives darkLightColor and profiles_light, and value
    // 2 gives lightColor, profiles and an own dark appearance; in dark, values 1 and 2 both give
    // lightColor and profiles with no own appearance; Arabic appends _ar to the image name.
    const struct {
        bool dark;
        std::int64_t sidebarAppearance;
        bool arabic;
        QColor (*header)();
        const char* image;
        bool ownDarkAppearance;
    } cases[] = {
        {false, 1, false, &CustomColor::darkLightColor, "profiles_light", false},
        {false, 2, false, &CustomColor::lightColor, "profiles", true},
        {false, 1, true, &CustomColor::darkLightColor, "profiles_light_ar", false},
        {false, 2, true, &CustomColor::lightColor, "profiles_ar", true},
        {true, 1, false, &CustomColor::lightColor, "profiles", false},
        {true, 2, false, &CustomColor::lightColor, "profiles", false},
        {true, 2, true, &CustomColor::lightColor, "profiles_ar", false},
    };
    for (const auto& c : cases) {
        const platform::ScopedSystemOverride system(factsWithLanguage(c.arabic ? "ar" : "en"));
        const qmtest::ScopedAppearance appearance(c.dark);
        qmtest::ScopedHubAccess hub;
        hub.access().sidebarAppearanceValue = c.sidebarAppearance;
        qm::ProfileListView sidebar;
        auto* header = new QLabel(QStringLiteral("Profiles"), &sidebar);
        auto* image = new QLabel(&sidebar);
        sidebar.titleHeaderLabel = header;
        sidebar.profilesImageView = image;
        // The labels are assigned before setupColors, which colours the header and sets the image
        // through these members.
        sidebar.setupColors();
        const auto label = QStringLiteral("dark %1 sidebar %2 arabic %3")
                               .arg(c.dark)
                               .arg(c.sidebarAppearance)
                               .arg(c.arabic)
                               .toStdString();
        EXPECT_EQ(qm::textColor(header), c.header()) << label;
        EXPECT_EQ(sidebar.profilesImageName(), QString::fromLatin1(c.image)) << label;
        // A non-null pixmap shows that the chosen name resolves to an image that loads.
        EXPECT_FALSE(image->pixmap().isNull()) << label;
        EXPECT_EQ(sidebar.viewAppearance(), c.ownDarkAppearance ? vibrantDark : QString()) << label;
        // Its own appearance darkens what it holds, never the palette's colours.
        EXPECT_EQ(sidebar.palette().color(QPalette::Window),
                  qm::systemColor(qm::SystemColor::windowBackground, c.dark || c.ownDarkAppearance))
            << label;
    }
}

// Value 7 follows a setup with value 2, and the second setupColors must leave lightColor, profiles
// and the own appearance unchanged.
TEST(ThemedViewsTest, AnUnknownSidebarPreferenceChangesNothing)
{
    const qmtest::ScopedAppearance light(false);
    qmtest::ScopedHubAccess hub;
    qm::ProfileListView sidebar;
    QLabel header;
    sidebar.titleHeaderLabel = &header;
    hub.access().sidebarAppearanceValue = 2;
    sidebar.setupColors();
    hub.access().sidebarAppearanceValue = 7;
    sidebar.setupColors();
    EXPECT_EQ(qm::textColor(&header), CustomColor::lightColor());
    EXPECT_EQ(sidebar.profilesImageName(), QStringLiteral("profiles"));
    EXPECT_FALSE(sidebar.viewAppearance().isEmpty());
}

// Switching the application to dark must clear the sidebar's own appearance while the image stays
// profiles.
TEST(ThemedViewsTest, SwitchingToDarkClearsTheSidebarsOwnAppearance)
{
    const qmtest::ScopedAppearance light(false);
    qmtest::ScopedHubAccess hub;
    hub.access().sidebarAppearanceValue = 2;
    qm::ProfileListView sidebar;
    // Polishing alone, without showing, is expected to apply the sidebar setup, since the own
    // appearance is already set.
    sidebar.ensurePolished();
    EXPECT_FALSE(sidebar.viewAppearance().isEmpty());
    qm::ApplicationAppearance::instance().apply(true);
    EXPECT_TRUE(sidebar.viewAppearance().isEmpty());
    EXPECT_EQ(sidebar.profilesImageName(), QStringLiteral("profiles"));
}

TEST(ThemedViewsTest, TheSidebarFollowsAChangedPreference)
{
    const qmtest::ScopedAppearance light(false);
    qmtest::ScopedHubAccess hub;
    qm::ProfileListView sidebar;
    sidebar.ensurePolished();
    // With no sidebar value set in the hub, the light sidebar starts on profiles_light.
    EXPECT_EQ(sidebar.profilesImageName(), QStringLiteral("profiles_light"));
    hub.access().sidebarAppearanceValue = 2;
    hub.changed();
    EXPECT_EQ(sidebar.profilesImageName(), QStringLiteral("profiles"));
    EXPECT_FALSE(sidebar.viewAppearance().isEmpty());
}

// Actions 1 to 8 map to colours as tabled, the same in both appearances; 5 shares blockColor with
// 1, 6 shares allowColor with 3, and 7 and 8 both take secureColor.
TEST(ThemedViewsTest, ActionColours)
{
    using qm::BlockerAction;
    const struct {
        std::int64_t action;
        QColor (*color)();
    } cases[] = {
        {1, &CustomColor::blockColor},  {2, &CustomColor::hideColor},
        {3, &CustomColor::allowColor},  {4, &CustomColor::stripColor},
        {5, &CustomColor::blockColor},  {6, &CustomColor::allowColor},
        {7, &CustomColor::secureColor}, {8, &CustomColor::secureColor},
    };
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        for (const auto& c : cases) {
            const auto action = static_cast<BlockerAction>(c.action);
            ASSERT_TRUE(qm::customRuleActionColor(action).has_value()) << c.action;
            EXPECT_EQ(*qm::customRuleActionColor(action), c.color()) << c.action << dark;
        }
    }
    // Values 0 and 9 lie outside the mapped range, so no colour is returned for them.
    EXPECT_FALSE(qm::customRuleActionColor(static_cast<BlockerAction>(0)).has_value());
    EXPECT_FALSE(qm::customRuleActionColor(static_cast<BlockerAction>(9)).has_value());
}

// Without a rule the name keeps the colour set beforehand, QColor(1, 2, 3), while the filter and
// box still take the label and box colours.
TEST(ThemedViewsTest, DetailNameTakesTheRulesActionColourAndKeepsItWithoutARule)
{
    qm::CRDetailView detail;
    QLabel name;
    QLabel filter;
    QWidget box;
    detail.nameTextField = &name;
    detail.urlFilterTextField = &filter;
    detail.domainTableBox = &box;
    qm::setTextColor(&name, QColor(1, 2, 3));
    detail.setupColors();
    EXPECT_EQ(qm::textColor(&name), QColor(1, 2, 3));
    EXPECT_EQ(qm::textColor(&filter), CustomColor::currentLabelColor());
    EXPECT_EQ(qm::fillColor(&box), CustomColor::boxColor());

    // Attaching a rule whose action is stripCookies makes the next setupColors colour the name
    // with stripColor and fill the layer with backgroundColor.
    detail.customRule = std::make_shared<qm::CustomRule>();
    detail.customRule->setAction(qm::BlockerAction::stripCookies);
    detail.setupColors();
    EXPECT_EQ(qm::textColor(&name), CustomColor::stripColor());
    EXPECT_EQ(detail.layer().backgroundColor, CustomColor::backgroundColor());
}

TEST(ThemedViewsTest, UnderlinesFollowTheFocusedField)
{
    const QColor separator = CustomColor::currentSeperatorColor();
    const QColor focus = CustomColor::currentResponderLineColor();
    const QColor marked(9, 9, 9);
    qm::CRAddView form;
    QLineEdit name;
    QLineEdit filter;
    QLineEdit selector;
    QLineEdit other;
    QWidget nameLine;
    QWidget filterLine;
    QWidget selectorLine;
    form.ruleNameTextField = &name;
    form.urlFilterTextField = &filter;
    form.selectorTextField = &selector;
    form.nameTextLine = &nameLine;
    form.filterTextLine = &filterLine;
    form.selectorTextLine = &selectorLine;
    const struct {
        const char* name;
        QWidget* field;
        QColor nameLine;
        QColor filterLine;
        QColor selectorLine;
    } cases[] = {
        {"none", nullptr, separator, separator, separator},
        {"rule name", &name, focus, separator, separator},
        {"filter", &filter, separator, focus, separator},
        {"selector", &selector, separator, separator, focus},
        {"another field", &other, marked, marked, marked},
    };
    // Each case first paints all three lines with the marked colour: null resets every line to the
    // separator, a known field lights only its own line, and an unrelated field leaves all three
    // marked.
    for (const auto& c : cases) {
        for (QWidget* line : {&nameLine, &filterLine, &selectorLine}) {
            qm::setFillColor(line, marked);
        }
        form.changeLineColors(c.field);
        EXPECT_EQ(qm::fillColor(&nameLine), c.nameLine) << c.name;
        EXPECT_EQ(qm::fillColor(&filterLine), c.filterLine) << c.name;
        EXPECT_EQ(qm::fillColor(&selectorLine), c.selectorLine) << c.name;
    }
    // setupColors takes the focused field from currentRespononder and applies the same line
    // colours as changeLineColors.
    form.currentRespononder = &filter;
    form.setupColors();
    EXPECT_EQ(qm::fillColor(&filterLine), focus);
}

TEST(ThemedViewsTest, OptionPagesColourTextsAndSwitchesWithoutABackground)
{
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        qm::OptionView page;
        QLabel title;
        QLabel bannerName;
        QLabel hideBannerName;
        QLabel description;
        qm::CustomSwitch banner;
        page.titleTextField = &title;
        // Each row holds a name, an optional description and an optional switch, with nullptr
        // where a part is absent.
        page.rows.push_back({&bannerName, nullptr, &banner});
        page.rows.push_back({&hideBannerName, &description, nullptr});
        banner.setChecked(true);
        page.setupColors();
        EXPECT_EQ(qm::textColor(&title), CustomColor::currentTitleLabelColor());
        EXPECT_EQ(qm::textColor(&bannerName), CustomColor::currentLabelColor());
        EXPECT_EQ(qm::textColor(&hideBannerName), CustomColor::currentLabelColor());
        EXPECT_EQ(qm::textColor(&description), CustomColor::lightFooterColor());
        // A checked switch's track is drawn in the system accent colour, and the page's layer
        // background is fully transparent.
        EXPECT_EQ(banner.drawnTrackFill(), qm::systemColor(qm::SystemColor::controlAccent));
        EXPECT_EQ(page.layer().backgroundColor.alpha(), 0);
    }
}

TEST(ThemedViewsTest, AboutLinksTakeTheLinkColour)
{
    qm::AboutView about;
    QLabel contact;
    QLabel copyright;
    about.contactLinkField = &contact;
    about.copyrightTextField = &copyright;
    about.setupColors();
    EXPECT_EQ(qm::textColor(&contact), CustomColor::urlColor());
    EXPECT_EQ(qm::textColor(&copyright), CustomColor::lightFooterColor());
}

TEST(ThemedViewsTest, AColouredCheckBoxOrRadioStillLooksDisabledWhenDisabled)
{
    // Checks, in both appearances and for both control kinds, that an explicit text colour does
    // not stop the disabled rendering from differing from the enabled one.
    const std::function<std::unique_ptr<QAbstractButton>()> makers[] = {
        [] { return std::make_unique<QCheckBox>(QStringLiteral("Images")); },
        [] { return std::make_unique<QRadioButton>(QStringLiteral("All")); },
    };
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        for (const auto& make : makers) {
            const auto control = make();
            control->setChecked(true);
            qm::setTextColor(control.get(), CustomColor::currentLabelColor());
            // Resized to its hint so that grab() has a non-empty size to render.
            control->resize(control->sizeHint());
            const QImage enabled = control->grab().toImage();
            control->setEnabled(false);
            const QImage disabled = control->grab().toImage();
            EXPECT_NE(enabled, disabled) << control->text().toStdString() << " dark " << dark;
        }
    }
}

TEST(ThemedViewsTest, BackgroundRecoloursWhenTheAppearanceChanges)
{
    const qmtest::ScopedAppearance light(false);
    qm::BackgroundView view;
    view.resize(40, 40);
    view.show();
    // Starts on the light fill QColor(252, 252, 254); after apply(true) the same pixel must show
    // the dark window background without the view being shown again.
    EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(view, {20, 20}), QColor(252, 252, 254)));
    qm::ApplicationAppearance::instance().apply(true);
    EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(view, {20, 20}),
                                  qm::systemColor(qm::SystemColor::windowBackground, true)));
}

TEST(ThemedViewsTest, PagesPaintThePaletteBackgroundOnceLoaded)
{
    const qmtest::ScopedAppearance dark(true);
    qm::MainViewController page;
    page.resize(40, 40);
    // viewDidLoad is called directly; it must set the layer background to backgroundColor and
    // paint it, checked by sampling (20, 20).
    page.viewDidLoad();
    EXPECT_EQ(page.layerBackgroundColor(), CustomColor::backgroundColor());
    EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(page, {20, 20}), CustomColor::backgroundColor()));
}

} // namespace
