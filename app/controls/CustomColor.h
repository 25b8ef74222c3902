#pragma once

#include <QColor>
#include <QString>

namespace qm {

// The interface's colours. Each decides between its light and its dark value
// when it is called, from the application's appearance (never the appearance
// of the view that asks), and builds a new colour every time. Text keeps 4.5:1
// and the lines of controls 3:1 on what they are drawn on, in both
// appearances. Main thread only.
class CustomColor {
public:
    CustomColor() = delete;

    // The name of the application's effective appearance.
    static QString currentEffectiveAppearance();

    static QColor backgroundColor();
    static QColor currentMainSeperatorColor();
    static QColor currentSeperatorColor();
    static QColor currentResponderLineColor();
    static QColor disabledColor();
    static QColor boxColor();
    static QColor extensionHeaderColor();
    static QColor extensionTextColor();
    static QColor extensionTitleColor();
    static QColor extensionSeperatorLine();
    static QColor onSwitchBackgroundColor();
    static QColor offSwitchBorderColor();
    static QColor unemphasizedCellBackgroundColor();
    // The same in the given appearance, for a view with an appearance of its own.
    static QColor unemphasizedCellBackgroundColor(bool dark);
    // The edge of that selection: 3:1 on the page, the sidebar and the cell
    // colour, which alone does not stand out from them.
    static QColor unemphasizedCellBorderColor(bool dark);
    static QColor currentLabelColor();
    static QColor currentTitleLabelColor();
    static QColor titleLabelColor();
    static QColor tableHeaderColor();
    static QColor tableFooterColor();
    static QColor lightFooterColor();
    static QColor defaultColor();
    static QColor lightColor();
    static QColor darkLightColor();
    static QColor blockColor();
    static QColor hideColor();
    static QColor allowColor();
    static QColor stripColor();
    static QColor secureColor();
    // The fill of the red bars, under white text.
    static QColor currentRedColor();
    // Error messages on the background: a red as legible as text must be.
    static QColor currentErrorTextColor();
    static QColor urlColor();
    static QColor currentSecondaryLabelColor();
    static QColor currentWhiteColor();
    static QColor currentBlackColor();
};

} // namespace qm
