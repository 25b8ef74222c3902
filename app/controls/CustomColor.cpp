#include "app/controls/CustomColor.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/SystemPalette.h"

#include <variant>

namespace qm {
namespace {

// One value of a colour: fixed sRGB components, or a system colour that the
// appearance decides.
using ColorValue = std::variant<QColor, SystemColor>;

QColor rgb255(int red, int green, int blue)
{
    return QColor(red, green, blue);
}

QColor rgbF(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue));
}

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
    return lightOrDark(rgb255(227, 227, 229), rgb255(70, 70, 70));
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
    return lightOrDark(rgb255(220, 220, 220), rgb255(122, 122, 122));
}

QColor CustomColor::unemphasizedCellBackgroundColor()
{
    return unemphasizedCellBackgroundColor(applicationIsDark());
}

QColor CustomColor::unemphasizedCellBackgroundColor(bool dark)
{
    return dark ? rgb255(70, 70, 70) : rgb255(235, 235, 235);
}

QColor CustomColor::currentLabelColor()
{
    return systemColor(SystemColor::label);
}

QColor CustomColor::currentTitleLabelColor()
{
    return currentLabelColor();
}

QColor CustomColor::titleLabelColor()
{
    return rgbF(0.4, 0.4, 0.4);
}

QColor CustomColor::tableHeaderColor()
{
    return lightOrDark(QColor::fromRgbF(128 / 255.0f, 140 / 255.0f, 0.6f), rgb255(155, 162, 167));
}

QColor CustomColor::tableFooterColor()
{
    return lightOrDark(rgbF(0.4, 0.45, 0.5), rgbF(0.6, 0.6, 0.6));
}

QColor CustomColor::lightFooterColor()
{
    return lightOrDark(rgbF(0.3, 0.35, 0.4), rgbF(0.7, 0.7, 0.7));
}

QColor CustomColor::defaultColor()
{
    return rgbF(0.1098, 0.5176, 0.9843);
}

QColor CustomColor::lightColor()
{
    return lightOrDark(rgb255(165, 171, 178), rgb255(161, 166, 171));
}

QColor CustomColor::darkLightColor()
{
    return lightOrDark(rgb255(125, 131, 138), rgb255(161, 166, 171));
}

QColor CustomColor::blockColor()
{
    return lightOrDark(QColor::fromRgbF(184 / 255.0f, 0.2f, 161 / 255.0f),
                       QColor::fromRgbF(1.0f, 122 / 255.0f, 178 / 255.0f));
}

QColor CustomColor::hideColor()
{
    return lightOrDark(rgb255(138, 77, 207), rgb255(167, 157, 247));
}

QColor CustomColor::allowColor()
{
    return lightOrDark(QColor::fromRgbF(128 / 255.0f, 0.4f, 0.0f),
                       QColor::fromRgbF(1.0f, 161 / 255.0f, 78 / 255.0f));
}

QColor CustomColor::stripColor()
{
    return lightOrDark(rgb255(196, 87, 30), rgb255(254, 146, 130));
}

QColor CustomColor::secureColor()
{
    return lightOrDark(rgb255(39, 134, 126), rgb255(138, 209, 195));
}

QColor CustomColor::currentRedColor()
{
    return rgbF(0.9804, 0.2941, 0.2863);
}

QColor CustomColor::urlColor()
{
    return systemColor(SystemColor::link);
}

QColor CustomColor::currentSecondaryLabelColor()
{
    return rgbF(0.9, 0.9, 0.9);
}

QColor CustomColor::currentWhiteColor()
{
    return lightOrDark(SystemColor::white, SystemColor::label);
}

QColor CustomColor::currentBlackColor()
{
    return lightOrDark(SystemColor::black, SystemColor::label);
}

} // namespace qm
