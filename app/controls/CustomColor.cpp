/*
 * The colours are plain functions: fixed ones return a constant, and appearance-dependent ones go
 * through lightOrDark, which asks ApplicationAppearance on each call and resolves the chosen
 * value. A value is either a literal colour or a SystemColor looked up through systemColor at that
 * moment, so nothing is cached and an appearance change shows at the next call. Some return a
 * system colour in both appearances and let the palette decide.
 */
#include "app/controls/CustomColor.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/SystemPalette.h"

#include <variant>

namespace qm {
namespace {

// One value of a colour: fixed sRGB components, or a system colour that the
// appearance decides.
using ColorValue = std::variant<QColor, SystemColor>;

// Components 0 to 255, as most fixed colours here are given.
QColor rgb255(int red, int green, int blue)
{
    return QColor(red, green, blue);
}

// Components 0.0 to 1.0, narrowed to float for QColor::fromRgbF; 0.4 gives a channel of about 102
// of 255.
QColor rgbF(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue));
}

// A literal colour is returned as it is; a system colour is looked up now, so it follows the
// palette in effect at the call.
QColor resolved(const ColorValue& value)
{
    if (const auto* fixed = std::get_if<QColor>(&value)) {
        return *fixed;
    }
    return systemColor(std::get<SystemColor>(value));
}

bool applicationIsDark()
{
    return ApplicationAppearance::instance().isDark();
}

// Only the chosen side is resolved, so a SystemColor on the other side is never looked up.
QColor lightOrDark(const ColorValue& light, const ColorValue& dark)
{
    return resolved(applicationIsDark() ? dark : light);
}

} // namespace

QString CustomColor::currentEffectiveAppearance()
{
    return ApplicationAppearance::instance().name();
}

QColor CustomColor::backgroundColor()
{
    return lightOrDark(rgb255(252, 252, 254), SystemColor::windowBackground);
}

QColor CustomColor::currentMainSeperatorColor()
{
    return rgb255(197, 197, 199);
}

QColor CustomColor::currentSeperatorColor()
{
    return lightOrDark(rgb255(143, 143, 145), rgb255(131, 131, 131));
}

QColor CustomColor::currentResponderLineColor()
{
    return systemColor(SystemColor::controlAccent);
}

QColor CustomColor::disabledColor()
{
    return systemColor(SystemColor::disabledControlText);
}

QColor CustomColor::boxColor()
{
    return lightOrDark(rgbF(1.0, 1.0, 1.0), rgb255(54, 56, 59));
}

QColor CustomColor::extensionHeaderColor()
{
    return systemColor(SystemColor::secondaryLabel);
}

QColor CustomColor::extensionTextColor()
{
    return currentLabelColor();
}

QColor CustomColor::extensionTitleColor()
{
    return systemColor(SystemColor::secondaryLabel);
}

QColor CustomColor::extensionSeperatorLine()
{
    return systemColor(SystemColor::separator);
}

QColor CustomColor::onSwitchBackgroundColor()
{
    return lightOrDark(rgbF(0.24, 0.78, 0.32), rgb255(61, 211, 84));
}

QColor CustomColor::offSwitchBorderColor()
{
    return lightOrDark(rgb255(143, 143, 143), rgb255(131, 131, 131));
}

QColor CustomColor::unemphasizedCellBackgroundColor()
{
    // Reads the application's appearance and defers to the bool overload, so both give the same
    // colour for a view that follows the application.
    return unemphasizedCellBackgroundColor(applicationIsDark());
}

QColor CustomColor::unemphasizedCellBackgroundColor(bool dark)
{
    return dark ? rgb255(70, 70, 70) : rgb255(235, 235, 235);
}

// The given appearance goes to systemColor, not the application's, for views with an appearance of
// their own.
QColor CustomColor::unemphasizedCellBorderColor(bool dark)
{
    return systemColor(SystemColor::controlBoundary, dark);
}

QColor CustomColor::currentLabelColor()
{
    return systemColor(SystemColor::label);
}

QColor CustomColor::currentTitleLabelColor()
{
    return currentLabelColor();
}

// A fixed 40% grey in both appearances, unlike currentTitleLabelColor, which follows the label
// colour.
QColor CustomColor::titleLabelColor()
{
    return rgbF(0.4, 0.4, 0.4);
}

QColor CustomColor::tableHeaderColor()
{
    return lightOrDark(rgb255(95, 104, 113), rgb255(155, 162, 167));
}

QColor CustomColor::tableFooterColor()
{
    // The light value is about rgb(102, 115, 128); it is also the border colour of the plain push
    // buttons.
    return lightOrDark(rgbF(0.4, 0.45, 0.5), rgbF(0.68, 0.68, 0.68));
}

QColor CustomColor::lightFooterColor()
{
    return lightOrDark(rgbF(0.3, 0.35, 0.4), rgbF(0.7, 0.7, 0.7));
}

QColor CustomColor::defaultColor()
{
    return rgb255(0, 100, 220);
}

QColor CustomColor::lightColor()
{
    return lightOrDark(rgb255(165, 171, 178), rgb255(161, 166, 171));
}

QColor CustomColor::darkLightColor()
{
    return lightOrDark(rgb255(99, 103, 109), rgb255(161, 166, 171));
}

QColor CustomColor::blockColor()
{
    return lightOrDark(rgb255(175, 48, 153), rgb255(255, 149, 193));
}

QColor CustomColor::hideColor()
{
    return lightOrDark(rgb255(131, 73, 197), rgb255(181, 173, 248));
}

QColor CustomColor::allowColor()
{
    return lightOrDark(rgb255(125, 100, 0), rgb255(255, 161, 78));
}

QColor CustomColor::stripColor()
{
    return lightOrDark(rgb255(169, 75, 26), rgb255(254, 155, 140));
}

QColor CustomColor::secureColor()
{
    return lightOrDark(rgb255(33, 114, 107), rgb255(138, 209, 195));
}

// Fixed in both appearances, since white text sits on it; currentErrorTextColor changes with the
// appearance instead.
QColor CustomColor::currentRedColor()
{
    return rgb255(180, 50, 48);
}

// The light value equals currentRedColor; the dark one is lighter so it reads on a dark
// background.
QColor CustomColor::currentErrorTextColor()
{
    return lightOrDark(rgb255(180, 50, 48), rgb255(255, 125, 118));
}

QColor CustomColor::urlColor()
{
    return systemColor(SystemColor::link);
}

QColor CustomColor::currentSecondaryLabelColor()
{
    return rgbF(0.93, 0.93, 0.93);
}

QColor CustomColor::currentWhiteColor()
{
    // In the dark appearance the label colour stands in for white, and in currentBlackColor for
    // black, so both follow the text colour there.
    return lightOrDark(SystemColor::white, SystemColor::label);
}

QColor CustomColor::currentBlackColor()
{
    return lightOrDark(SystemColor::black, SystemColor::label);
}

} // namespace qm
