/*
 * Checks the application's named colours and fonts. Each colour getter is read under a scoped
 * light or dark appearance and compared with a literal or with the system colour of that
 * appearance, which shows that the answer follows the application-wide appearance at the moment of
 * the call and not a widget's own palette. Further tests cover the Qt palette installed for each
 * appearance, the system greys and the secondary label's alpha, the Arabic adjustment of extension
 * fonts, the conversion of sizes and weights to Qt fonts, and the choice of Arabic by the first
 * preferred language.
 */
#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/SystemPalette.h"
#include "platform/System.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using qm::CustomColor;
using qm::SystemColor;
using qmtest::ScopedAppearance;

// An opaque colour from components in the range 0 to 255.
QColor rgb(int red, int green, int blue)
{
    return QColor(red, green, blue);
}

// An opaque colour from components in the range 0 to 1, narrowed to float because fromRgbF takes
// floats.
QColor fraction(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue));
}

// The system colour for the given appearance, whatever the current one is.
QColor system(SystemColor color, bool dark)
{
    return qm::systemColor(color, dark);
}

// One colour getter with its expected light and dark values.
struct PaletteCase {
    const char* name;
    // A getter with no arguments, called inside the loop so that it answers for the appearance in
    // force.
    QColor (*color)();
    QColor light;
    QColor dark;
};

// Some entries are the same in both appearances, such as the main separator and defaultColor,
// which checks that the dark appearance leaves them alone; others take the system colour of the
// matching appearance.
TEST(PaletteTest, EveryColourTakesTheValueOfTheApplicationsAppearance)
{
    const PaletteCase cases[] = {
        {"backgroundColor", &CustomColor::backgroundColor, rgb(252, 252, 254),
         system(SystemColor::windowBackground, true)},
        {"currentMainSeperatorColor", &CustomColor::currentMainSeperatorColor, rgb(197, 197, 199),
         rgb(197, 197, 199)},
        {"currentSeperatorColor", &CustomColor::currentSeperatorColor, rgb(143, 143, 145),
         rgb(131, 131, 131)},
        {"currentResponderLineColor", &CustomColor::currentResponderLineColor,
         system(SystemColor::controlAccent, false), system(SystemColor::controlAccent, true)},
        {"disabledColor", &CustomColor::disabledColor,
         system(SystemColor::disabledControlText, false),
         system(SystemColor::disabledControlText, true)},
        {"boxColor", &CustomColor::boxColor, rgb(255, 255, 255), rgb(54, 56, 59)},
        {"extensionHeaderColor", &CustomColor::extensionHeaderColor,
         system(SystemColor::secondaryLabel, false), system(SystemColor::secondaryLabel, true)},
        {"extensionTextColor", &CustomColor::extensionTextColor, system(SystemColor::label, false),
         system(SystemColor::label, true)},
        {"extensionTitleColor", &CustomColor::extensionTitleColor,
         system(SystemColor::secondaryLabel, false), system(SystemColor::secondaryLabel, true)},
        {"extensionSeperatorLine", &CustomColor::extensionSeperatorLine,
         system(SystemColor::separator, false), system(SystemColor::separator, true)},
        {"onSwitchBackgroundColor", &CustomColor::onSwitchBackgroundColor,
         fraction(0.24, 0.78, 0.32), rgb(61, 211, 84)},
        {"offSwitchBorderColor", &CustomColor::offSwitchBorderColor, rgb(143, 143, 143),
         rgb(131, 131, 131)},
        {"unemphasizedCellBackgroundColor", &CustomColor::unemphasizedCellBackgroundColor,
         rgb(235, 235, 235), rgb(70, 70, 70)},
        {"currentLabelColor", &CustomColor::currentLabelColor, system(SystemColor::label, false),
         system(SystemColor::label, true)},
        {"currentTitleLabelColor", &CustomColor::currentTitleLabelColor,
         system(SystemColor::label, false), system(SystemColor::label, true)},
        {"titleLabelColor", &CustomColor::titleLabelColor, fraction(0.4, 0.4, 0.4),
         fraction(0.4, 0.4, 0.4)},
        {"tableHeaderColor", &CustomColor::tableHeaderColor, rgb(95, 104, 113), rgb(155, 162, 167)},
        {"tableFooterColor", &CustomColor::tableFooterColor, fraction(0.4, 0.45, 0.5),
         fraction(0.68, 0.68, 0.68)},
        {"lightFooterColor", &CustomColor::lightFooterColor, fraction(0.3, 0.35, 0.4),
         fraction(0.7, 0.7, 0.7)},
        {"defaultColor", &CustomColor::defaultColor, rgb(0, 100, 220), rgb(0, 100, 220)},
        {"lightColor", &CustomColor::lightColor, rgb(165, 171, 178), rgb(161, 166, 171)},
        {"darkLightColor", &CustomColor::darkLightColor, rgb(99, 103, 109), rgb(161, 166, 171)},
        {"blockColor", &CustomColor::blockColor, rgb(175, 48, 153), rgb(255, 149, 193)},
        {"hideColor", &CustomColor::hideColor, rgb(131, 73, 197), rgb(181, 173, 248)},
        {"allowColor", &CustomColor::allowColor, rgb(125, 100, 0), rgb(255, 161, 78)},
        {"stripColor", &CustomColor::stripColor, rgb(169, 75, 26), rgb(254, 155, 140)},
        {"secureColor", &CustomColor::secureColor, rgb(33, 114, 107), rgb(138, 209, 195)},
        {"currentRedColor", &CustomColor::currentRedColor, rgb(180, 50, 48), rgb(180, 50, 48)},
        {"currentErrorTextColor", &CustomColor::currentErrorTextColor, rgb(180, 50, 48),
         rgb(255, 125, 118)},
        {"urlColor", &CustomColor::urlColor, system(SystemColor::link, false),
         system(SystemColor::link, true)},
        {"currentSecondaryLabelColor", &CustomColor::currentSecondaryLabelColor,
         fraction(0.93, 0.93, 0.93), fraction(0.93, 0.93, 0.93)},
        {"currentWhiteColor", &CustomColor::currentWhiteColor, rgb(255, 255, 255),
         system(SystemColor::label, true)},
        {"currentBlackColor", &CustomColor::currentBlackColor, rgb(0, 0, 0),
         system(SystemColor::label, true)},
    };
    // Appearance is the outer loop, so every getter is asked once under each appearance.
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        for (const auto& c : cases) {
            const QColor expected = dark ? c.dark : c.light;
            // The default tolerance of sameColor absorbs rounding from the fractional colours; the
            // message prints both colours as hex with alpha.
            EXPECT_TRUE(qmtest::sameColor(c.color(), expected))
                << c.name << (dark ? " dark " : " light ") << c.color().name(QColor::HexArgb)
                << " expected " << expected.name(QColor::HexArgb);
        }
    }
}

// Applying the light appearance inside the dark scope changes the very next answer of both the
// colour getter and the appearance name.
TEST(PaletteTest, SwitchingTheAppearanceSwitchesTheNextAnswer)
{
    const ScopedAppearance dark(true);
    EXPECT_EQ(CustomColor::blockColor().rgb(), rgb(255, 149, 193).rgb());
    EXPECT_EQ(CustomColor::currentEffectiveAppearance(), qm::kDarkAquaAppearanceName);
    qm::ApplicationAppearance::instance().apply(false);
    EXPECT_EQ(CustomColor::blockColor().rgb(), rgb(175, 48, 153).rgb());
    EXPECT_EQ(CustomColor::currentEffectiveAppearance(), qm::kAquaAppearanceName);
}

// A widget's own dark palette does not sway the getters: with the application light, they give the
// light values.
TEST(PaletteTest, AViewWithADarkPaletteOfItsOwnGetsTheLightColoursOfALightApplication)
{
    const ScopedAppearance light(false);
    QWidget darkView;
    darkView.setPalette(qm::systemPalette(true));
    darkView.ensurePolished();
    EXPECT_EQ(CustomColor::blockColor().rgb(), rgb(175, 48, 153).rgb());
    EXPECT_EQ(CustomColor::backgroundColor().rgb(), rgb(252, 252, 254).rgb());
    EXPECT_EQ(CustomColor::currentLabelColor(), qm::systemColor(SystemColor::label, false));
}

// The installed Qt palette maps Window to the window background and Highlight to the selected
// content background of the current appearance.
TEST(PaletteTest, TheApplicationGetsOurPaletteOfItsAppearance)
{
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  qm::systemColor(SystemColor::windowBackground, dark));
        EXPECT_EQ(QApplication::palette().color(QPalette::Highlight),
                  qm::systemColor(SystemColor::selectedContentBackground, dark));
    }
}

// 170 and 85 are two thirds and one third of 255. The secondary label has the label's RGB with
// alpha 153, which is 60 percent of 255.
TEST(PaletteTest, SystemGreysAreThePlatformsThirds)
{
    EXPECT_EQ(qm::systemColor(SystemColor::lightGray).rgb(), rgb(170, 170, 170).rgb());
    EXPECT_EQ(qm::systemColor(SystemColor::darkGray).rgb(), rgb(85, 85, 85).rgb());
    const QColor label = qm::systemColor(SystemColor::label);
    const QColor secondary = qm::systemColor(SystemColor::secondaryLabel);
    EXPECT_EQ(secondary.rgb(), label.rgb());
    EXPECT_EQ(secondary.alpha(), 153);
}

// For Arabic, medium 13 becomes 13.5 regular, semibold shrinks to 12, and regular and bold grow to
// 14.5 with their weight kept. Without Arabic, size and weight pass through unchanged.
TEST(PaletteTest, ExtensionFontsAreAdjustedForArabic)
{
    using qm::FontSpec;
    namespace weight = qm::FontWeight;
    const struct {
        double size;
        double weight;
        bool arabic;
        FontSpec expected;
    } cases[] = {
        {13, weight::medium, true, {13.5, weight::regular}},
        {13, weight::medium, false, {13, weight::medium}},
        {13, weight::semibold, true, {12, weight::semibold}},
        {13, weight::regular, true, {14.5, weight::regular}},
        {13, weight::bold, true, {14.5, weight::bold}},
        {12, weight::regular, false, {12, weight::regular}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::extensionFontSpec(c.size, c.weight, c.arabic), c.expected)
            << c.size << " " << c.weight << " " << c.arabic;
    }
}

// The point size is three quarters of the given size, so 13 gives 9.75 and 17 gives 12.75; each
// weight maps to the matching Qt weight.
TEST(PaletteTest, FontsTakeThreeQuartersOfThePointSizeAndTheNearestWeight)
{
    const struct {
        double size;
        double weight;
        double pointSize;
        QFont::Weight qtWeight;
    } cases[] = {
        {13, qm::FontWeight::regular, 9.75, QFont::Normal},
        {16, qm::FontWeight::semibold, 12, QFont::DemiBold},
        {12, qm::FontWeight::medium, 9, QFont::Medium},
        {17, qm::FontWeight::bold, 12.75, QFont::Bold},
    };
    for (const auto& c : cases) {
        const QFont font = qm::CustomFont::fontWithSizeAndWeight(c.size, c.weight);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.pointSize) << c.size;
        EXPECT_EQ(font.weight(), c.qtWeight) << c.weight;
    }
}

// Combines both rules: with ar first, 13 medium becomes 13.5 regular, so the point size is 13.5 *
// 0.75 = 10.125 at Normal; with en it is 13 * 0.75 = 9.75 at Medium.
TEST(PaletteTest, TheExtensionFontFollowsTheFirstPreferredLanguage)
{
    for (const char* language : {"ar", "en"}) {
        platform::SystemFacts facts;
        facts.firstPreferredLanguage = language;
        const platform::ScopedSystemOverride system(facts);
        const QFont font = qm::CustomFont::defaultExtensionFontWithSize(13, qm::FontWeight::medium);
        const bool arabic = std::string(language) == "ar";
        EXPECT_DOUBLE_EQ(font.pointSizeF(), (arabic ? 13.5 : 13) * 0.75) << language;
        EXPECT_EQ(font.weight(), arabic ? QFont::Normal : QFont::Medium) << language;
    }
}

} // namespace
