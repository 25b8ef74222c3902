/*
 * Checks that each pair of colours the interface paints one on the other clears its minimum
 * contrast ratio, first in the light appearance and then in the dark. Each case holds two
 * functions that read their colours only when the test runs, so they follow the appearance the
 * loop has set. Most read theme colours. Some paint a check box, a radio, a tab bar or a focused
 * default button with the application's style and pick the pixel that stands out most. Translucent
 * colours are blended onto their background, and that onto the page background, before the ratio
 * is taken. A second test pins the ratio to known values.
 */
#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomButtons.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomSearchField.h"
#include "app/controls/SystemPalette.h"
#include "support/ContrastRatio.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

// Every pair of colours the interface draws one on the other, in light and
// dark: text 4.5:1, the lines and fills that show a control and its state
// 3:1 (the contrast ratios of WCAG 2 level AA).
namespace {

using qm::CustomColor;
using qm::SystemColor;

constexpr double kText = 4.5;
constexpr double kControl = 3.0;

QColor system(SystemColor color)
{
    return qm::systemColor(color);
}

// Reads the appearance that ScopedAppearance has set, so the helpers below pick the light or the
// dark variant.
bool dark()
{
    return qm::ApplicationAppearance::instance().isDark();
}

// A colour with alpha as it shows on an opaque background.
QColor over(const QColor& top, const QColor& background)
{
    // Worked example: black at alpha 128 (about 0.502) over white gives each channel 0 × 0.502 + 1
    // × 0.498 ≈ 0.498, about 127. That is the grey the last test compares against. The result
    // carries no alpha, so it is opaque.
    const double alpha = top.alphaF();
    const auto mix = [alpha](double up, double down) { return up * alpha + down * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), background.redF())),
                            static_cast<float>(mix(top.greenF(), background.greenF())),
                            static_cast<float>(mix(top.blueF(), background.blueF())));
}

qmtest::Srgb srgb(const QColor& color)
{
    return {color.redF(), color.greenF(), color.blueF()};
}

// The ratio of the foreground drawn on the background (itself on the page's
// background when it is translucent).
double contrastRatio(const QColor& foreground, const QColor& background)
{
    // First the background is blended onto the page background, then the foreground onto that. An
    // opaque background has alpha 1, so mix returns it unchanged.
    const QColor ground = over(background, CustomColor::backgroundColor());
    return qmtest::contrastRatio(srgb(over(foreground, ground)), srgb(ground));
}

QColor sidebarHeader()
{
    return dark() ? CustomColor::lightColor() : CustomColor::darkLightColor();
}

QColor sidebarMaterial()
{
    return qm::sidebarMaterialColor(qm::systemPalette(dark()));
}

QColor white()
{
    return system(SystemColor::white);
}

// The name of a row that is not emphasized.
QColor rowName()
{
    return dark() ? CustomColor::currentWhiteColor() : CustomColor::currentBlackColor();
}

QColor unfocusedSelectionEdge()
{
    return CustomColor::unemphasizedCellBorderColor(dark());
}

// What stands out most of an unchecked check box or radio as the
// application's style draws it on the background: its boundary.
QColor indicatorBoundary(QStyle::PrimitiveElement element, const QColor& background)
{
    QCheckBox owner;
    QStyleOptionButton option;
    // The check box only lends the option its palette, font and direction. The state is then
    // forced to enabled and unchecked, whatever the check box's own state.
    option.initFrom(&owner);
    option.state = QStyle::State_Enabled | QStyle::State_Off;
    const int width = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const int height = QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight);
    option.rect = QRect(0, 0, width, height);
    QImage image(width, height, QImage::Format_ARGB32);
    // The image is filled first, so pixels the style leaves untouched equal the background and
    // have a ratio of 1.
    image.fill(background);
    {
        QPainter painter(&image);
        QApplication::style()->drawPrimitive(element, &option, &painter, &owner);
    }
    QColor boundary = background;
    // best starts at 1, so only a pixel that differs from the background can win. If the style
    // paints nothing, the background itself comes back and the case fails at a ratio of 1.
    double best = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (const double ratio = contrastRatio(pixel, background); ratio > best) {
                best = ratio;
                boundary = pixel;
            }
        }
    }
    return boundary;
}

// Two pages under tabs without text, the first or the second one chosen, as
// the application's style draws them, and where the first tab is.
struct TabBarPicture {
    QImage image;
    QRect firstTab;
};

TabBarPicture tabBarWithChosenTab(int chosen)
{
    // As the preferences show their pages.
    QTabWidget pages;
    // The tabs have no text, so no glyph pixels can be taken for the chosen tab's mark.
    pages.setDocumentMode(true);
    pages.addTab(new QWidget, QString());
    pages.addTab(new QWidget, QString());
    pages.setCurrentIndex(chosen);
    pages.resize(200, 100);
    QImage image = pages.grab().toImage();
    const QTabBar& tabs = *pages.tabBar();
    // tabRect is in the tab bar's own coordinates. Moving it by the bar's position places it in
    // the grabbed image of the whole tab widget.
    return {std::move(image), tabs.tabRect(0).translated(tabs.pos())};
}

// The chosen tab's own colour, in its middle.
QColor chosenTabFill()
{
    const auto chosen = tabBarWithChosenTab(0);
    // The middle of the tab is taken to be its fill, not its mark.
    return chosen.image.pixelColor(chosen.firstTab.center());
}

// What shows that a tab is the chosen one: of the pixels that change when
// the tab is chosen, the one that stands out most on its fill.
QColor chosenTabMark()
{
    const auto chosen = tabBarWithChosenTab(0);
    // The same first tab, drawn unchosen. Pixels that are equal in both pictures are not part of
    // what marks the choice, and are skipped.
    const QImage other = tabBarWithChosenTab(1).image;
    const QColor fill = chosenTabFill();
    const QRect tab = chosen.firstTab;
    QColor mark = fill;
    double best = 1;
    for (int y = tab.top(); y <= tab.bottom(); ++y) {
        for (int x = tab.left(); x <= tab.right(); ++x) {
            const QColor pixel = chosen.image.pixelColor(x, y);
            if (pixel == other.pixelColor(x, y)) {
                continue;
            }
            if (const double ratio = contrastRatio(pixel, fill); ratio > best) {
                best = ratio;
                mark = pixel;
            }
        }
    }
    // If no pixel differs, the fill itself comes back, and the case fails at a ratio of 1.
    return mark;
}

// The colour a focused default button draws at the point: on its focus ring
// at its edge, or just inside the ring.
QColor focusedDefaultButtonAt(QPoint point)
{
    // The button lies in a shown window made active, so the focus is real and the ring is painted.
    QWidget window;
    auto* button = new qm::CustomDefaultButton(QStringLiteral("Done"), &window);
    button->setFixedSize(80, 24);
    window.show();
    QApplication::setActiveWindow(&window);
    button->setFocus(Qt::TabFocusReason);
    // At mid-height of the 24-pixel button, x = 1 lies on the ring at its edge and x = 2 just
    // inside it.
    return qmtest::pixelAt(*button, point);
}

struct ContrastCase {
    const char* name;
    QColor (*foreground)();
    QColor (*background)();
    double minimum;
};

// Each foreground and background is a function pointer. Lambdas without captures convert to
// function pointers, so theme colours and painted samples mix freely in one table.
const ContrastCase kContrastCases[] = {
    // Text.
    {"label", &CustomColor::currentLabelColor, &CustomColor::backgroundColor, kText},
    {"page title", &CustomColor::currentTitleLabelColor, &CustomColor::backgroundColor, kText},
    {"description", &CustomColor::lightFooterColor, &CustomColor::backgroundColor, kText},
    {"caption", &CustomColor::tableFooterColor, &CustomColor::backgroundColor, kText},
    {"caption in a box", &CustomColor::tableFooterColor, &CustomColor::boxColor, kText},
    {"label in a box", &CustomColor::currentLabelColor, &CustomColor::boxColor, kText},
    {"section header", &CustomColor::tableHeaderColor, &CustomColor::backgroundColor, kText},
    {"error text", &CustomColor::currentErrorTextColor, &CustomColor::backgroundColor, kText},
    {"text of a red bar", &CustomColor::currentWhiteColor, &CustomColor::currentRedColor, kText},
    {"link", &CustomColor::urlColor, &CustomColor::backgroundColor, kText},
    {"link in a box", &CustomColor::urlColor, &CustomColor::boxColor, kText},
    {"block rule", &CustomColor::blockColor, &CustomColor::backgroundColor, kText},
    {"hide rule", &CustomColor::hideColor, &CustomColor::backgroundColor, kText},
    {"allow rule", &CustomColor::allowColor, &CustomColor::backgroundColor, kText},
    {"strip rule", &CustomColor::stripColor, &CustomColor::backgroundColor, kText},
    {"secure rule", &CustomColor::secureColor, &CustomColor::backgroundColor, kText},
    {"block rule, unfocused selection", &CustomColor::blockColor,
     &CustomColor::unemphasizedCellBackgroundColor, kText},
    {"hide rule, unfocused selection", &CustomColor::hideColor,
     &CustomColor::unemphasizedCellBackgroundColor, kText},
    {"allow rule, unfocused selection", &CustomColor::allowColor,
     &CustomColor::unemphasizedCellBackgroundColor, kText},
    {"strip rule, unfocused selection", &CustomColor::stripColor,
     &CustomColor::unemphasizedCellBackgroundColor, kText},
    {"secure rule, unfocused selection", &CustomColor::secureColor,
     &CustomColor::unemphasizedCellBackgroundColor, kText},
    {"name in a selection without the focus", &rowName,
     &CustomColor::unemphasizedCellBackgroundColor, kText},
    {"name of a selected row", &white,
     [] { return system(SystemColor::selectedContentBackground); }, kText},
    {"kind of a selected row", &CustomColor::currentSecondaryLabelColor,
     [] { return system(SystemColor::selectedContentBackground); }, kText},
    {"title of a default button", &white, &CustomColor::defaultColor, kText},
    {"title of a push button", [] { return system(SystemColor::label); },
     [] { return system(SystemColor::buttonFace); }, kText},
    {"popover header", &CustomColor::extensionHeaderColor, &CustomColor::backgroundColor, kText},
    {"popover title", &CustomColor::extensionTitleColor, &CustomColor::backgroundColor, kText},
    {"popover text", &CustomColor::extensionTextColor, &CustomColor::backgroundColor, kText},
    {"sidebar header", &sidebarHeader, &sidebarMaterial, kText},
    {"menu and window text", [] { return system(SystemColor::label); },
     [] { return system(SystemColor::windowBackground); }, kText},
    {"update bar", [] { return system(SystemColor::black); },
     [] { return system(SystemColor::yellow); }, kText},
    {"placeholder of a search field",
     [] { return qm::CustomSearchField::placeholderColor(dark()); },
     [] { return qm::CustomSearchField::panelColor(dark()); }, kText},
    // Controls and their states.
    {"track of an off switch", &CustomColor::offSwitchBorderColor, &CustomColor::backgroundColor,
     kControl},
    {"track of an on switch", [] { return system(SystemColor::controlAccent); },
     &CustomColor::backgroundColor, kControl},
    {"knob on an on switch", &white, [] { return system(SystemColor::controlAccent); }, kControl},
    {"line under a field", &CustomColor::currentSeperatorColor, &CustomColor::backgroundColor,
     kControl},
    {"line under the focused field", &CustomColor::currentResponderLineColor,
     &CustomColor::backgroundColor, kControl},
    {"border of a push button", &CustomColor::tableFooterColor, &CustomColor::backgroundColor,
     kControl},
    {"outline of a search field", [] { return qm::CustomSearchField::outlineColor(dark()); },
     [] { return qm::CustomSearchField::panelColor(dark()); }, kControl},
    {"focus ring", [] { return system(SystemColor::keyboardFocusIndicator); },
     &CustomColor::backgroundColor, kControl},
    {"focus ring in the sidebar", [] { return system(SystemColor::keyboardFocusIndicator); },
     &sidebarMaterial, kControl},
    {"focus ring on the chosen tab", [] { return system(SystemColor::keyboardFocusIndicator); },
     &chosenTabFill, kControl},
    {"mark of the chosen tab", &chosenTabMark, &chosenTabFill, kControl},
    // A selection in a list without the focus is told by its edge.
    {"edge of a selection without the focus, on the page", &unfocusedSelectionEdge,
     &CustomColor::backgroundColor, kControl},
    {"edge of a selection without the focus, in the sidebar", &unfocusedSelectionEdge,
     &sidebarMaterial, kControl},
    {"edge of a selection without the focus, on its fill", &unfocusedSelectionEdge,
     &CustomColor::unemphasizedCellBackgroundColor, kControl},
    {"focus ring of a default button, beside its fill",
     [] {
         // The ring at the button's edge, measured against the pixel just inside it, so the ring
         // must stand out from the fill beside it.
         return focusedDefaultButtonAt({1, 12});
     },
     [] {
         return focusedDefaultButtonAt({2, 12});
     },
     kControl},
    {"boundary of a check box",
     [] { return indicatorBoundary(QStyle::PE_IndicatorCheckBox, CustomColor::backgroundColor()); },
     &CustomColor::backgroundColor, kControl},
    {"boundary of a radio",
     [] {
         return indicatorBoundary(QStyle::PE_IndicatorRadioButton, CustomColor::backgroundColor());
     },
     &CustomColor::backgroundColor, kControl},
    {"boundary of a check box in a box",
     [] { return indicatorBoundary(QStyle::PE_IndicatorCheckBox, CustomColor::boxColor()); },
     &CustomColor::boxColor, kControl},
    {"boundary of a radio in a box",
     [] { return indicatorBoundary(QStyle::PE_IndicatorRadioButton, CustomColor::boxColor()); },
     &CustomColor::boxColor, kControl},
    // The filled buttons and the selected rows are told by their white text on
    // the fill (above), which is as dark as that text needs.
};

TEST(ContrastTest, EveryPairTheInterfaceDrawsIsLegibleInLightAndDark)
{
    // Every case runs in both appearances. A failure names the case, the appearance and both
    // colours as hex ARGB.
    for (const bool darkAppearance : {false, true}) {
        const qmtest::ScopedAppearance appearance(darkAppearance);
        for (const auto& c : kContrastCases) {
            const QColor foreground = c.foreground();
            const QColor background = c.background();
            EXPECT_GE(contrastRatio(foreground, background), c.minimum)
                << c.name << (darkAppearance ? " (dark): " : " (light): ")
                << foreground.name(QColor::HexArgb).toStdString() << " on "
                << background.name(QColor::HexArgb).toStdString();
        }
    }
}

TEST(ContrastTest, TheRatioIsThatOfTheStandard)
{
    // Black on white gives the maximum of 21 and equal colours give 1. Grey 118 lands at about
    // 4.54, just above the text minimum.
    EXPECT_NEAR(contrastRatio(QColor(0, 0, 0), QColor(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(255, 255, 255), QColor(255, 255, 255)), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(118, 118, 118), QColor(255, 255, 255)), 4.54, 0.01);
    // Half-transparent black on white is the grey it shows.
    EXPECT_NEAR(contrastRatio(QColor(0, 0, 0, 128), QColor(255, 255, 255)),
                contrastRatio(QColor(127, 127, 127), QColor(255, 255, 255)), 0.05);
}

} // namespace
