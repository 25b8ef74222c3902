/*
 * Keeps two fixed colour tables, one per appearance, builds a QPalette from either one, and maps
 * each SystemColor to a palette role or a table entry. systemColor(color) uses the application's
 * appearance and builds a whole palette on every call. sidebarMaterialColor picks its table from
 * how light the given palette's window colour is, not from the application's appearance.
 */
#include "app/controls/SystemPalette.h"

#include "app/controls/ApplicationAppearance.h"

namespace qm {
namespace {

// The colours each appearance gives the platform's named colours.
struct AppearanceColors {
    // Each field feeds one or more palette roles in systemPalette, or is read directly by
    // systemColor.
    QColor windowBackground;
    QColor label;
    QColor controlBackground;
    QColor alternateBackground;
    QColor button;
    QColor separator;
    QColor accent;
    // Selected rows and filled buttons, dark enough for white text on them.
    QColor selection;
    QColor link;
    QColor bevelLight;
    QColor bevelMidlight;
    QColor bevelDark;
    QColor bevelShadow;
    QColor sidebarMaterial;
    QColor yellow;
    // The outline of a check box or radio: 3:1 on the page and in a box; and
    // the edge of an unfocused selection: 3:1 on its fill and on the sidebar.
    QColor controlBoundary;
};

// The colour is taken by value, so the table entry is untouched. setAlphaF replaces the alpha
// rather than scaling it: the label's alpha of 217 becomes exactly 0.25, not 217/255 × 0.25.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

const AppearanceColors& appearanceColors(bool dark)
{
    // Function-local statics: each table is built once, on first use.
    static const AppearanceColors light{
        .windowBackground = QColor(236, 236, 236),
        .label = QColor(0, 0, 0, 217),
        .controlBackground = QColor(255, 255, 255),
        .alternateBackground = QColor(244, 245, 245),
        .button = QColor(255, 255, 255),
        .separator = QColor(212, 212, 212),
        .accent = QColor(0, 122, 255),
        .selection = QColor(0, 100, 220),
        .link = QColor(0, 104, 218),
        .bevelLight = QColor(255, 255, 255),
        .bevelMidlight = QColor(246, 246, 246),
        .bevelDark = QColor(190, 190, 190),
        .bevelShadow = QColor(150, 150, 150),
        .sidebarMaterial = QColor(232, 232, 234),
        .yellow = QColor(255, 204, 0),
        .controlBoundary = QColor(128, 128, 128),
    };
    static const AppearanceColors darkColors{
        .windowBackground = QColor(50, 50, 50),
        .label = QColor(255, 255, 255, 217),
        .controlBackground = QColor(30, 30, 30),
        .alternateBackground = QColor(40, 40, 40),
        .button = QColor(75, 75, 75),
        .separator = QColor(70, 70, 70),
        .accent = QColor(10, 132, 255),
        .selection = QColor(0, 92, 210),
        .link = QColor(122, 186, 255),
        .bevelLight = QColor(95, 95, 95),
        .bevelMidlight = QColor(80, 80, 80),
        .bevelDark = QColor(30, 30, 30),
        .bevelShadow = QColor(0, 0, 0),
        .sidebarMaterial = QColor(38, 38, 40),
        .yellow = QColor(255, 214, 10),
        .controlBoundary = QColor(150, 150, 150),
    };
    return dark ? darkColors : light;
}

} // namespace

QPalette systemPalette(bool dark)
{
    const auto& colors = appearanceColors(dark);
    // Also used for the placeholder text in every group.
    const QColor disabledText = withAlpha(colors.label, 0.25);
    QPalette palette;
    // Every group gets the same colours, so a window does not change colour when it becomes active
    // or inactive. Only the three text roles of the Disabled group are overridden after this loop.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, colors.windowBackground);
        palette.setColor(group, QPalette::WindowText, colors.label);
        palette.setColor(group, QPalette::Base, colors.controlBackground);
        palette.setColor(group, QPalette::AlternateBase, colors.alternateBackground);
        palette.setColor(group, QPalette::ToolTipBase, colors.controlBackground);
        palette.setColor(group, QPalette::ToolTipText, colors.label);
        palette.setColor(group, QPalette::PlaceholderText, disabledText);
        palette.setColor(group, QPalette::Text, colors.label);
        palette.setColor(group, QPalette::Button, colors.button);
        palette.setColor(group, QPalette::ButtonText, colors.label);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::Light, colors.bevelLight);
        palette.setColor(group, QPalette::Midlight, colors.bevelMidlight);
        palette.setColor(group, QPalette::Mid, colors.separator);
        palette.setColor(group, QPalette::Dark, colors.bevelDark);
        palette.setColor(group, QPalette::Shadow, colors.bevelShadow);
        palette.setColor(group, QPalette::Highlight, colors.selection);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, colors.link);
        palette.setColor(group, QPalette::LinkVisited, colors.link);
    }
    // Runs after the loop so that it overrides the Disabled group's text roles set there.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    return palette;
}

QColor systemColor(SystemColor color, bool dark)
{
    const QPalette palette = systemPalette(dark);
    switch (color) {
    case SystemColor::windowBackground:
        return palette.color(QPalette::Window);
    case SystemColor::label:
        return palette.color(QPalette::WindowText);
    case SystemColor::secondaryLabel:
        // Still 4.5:1 on the window's background.
        return withAlpha(palette.color(QPalette::WindowText), 0.6);
    case SystemColor::separator:
        return palette.color(QPalette::Mid);
    case SystemColor::controlAccent:
    // Both come from the accent in the table, not from Highlight, which holds the darker selection
    // colour.
    case SystemColor::keyboardFocusIndicator:
        return appearanceColors(dark).accent;
    case SystemColor::selectedContentBackground:
        return palette.color(QPalette::Highlight);
    case SystemColor::buttonFace:
        return palette.color(QPalette::Button);
    case SystemColor::selectedMenuItemText:
        return palette.color(QPalette::HighlightedText);
    case SystemColor::link:
        return palette.color(QPalette::Link);
    case SystemColor::white:
        return QColor(255, 255, 255);
    case SystemColor::black:
        return QColor(0, 0, 0);
    case SystemColor::lightGray:
        return QColor(170, 170, 170);
    case SystemColor::darkGray:
        return QColor(85, 85, 85);
    case SystemColor::disabledControlText:
        // This is disabledText from systemPalette.
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case SystemColor::yellow:
        return appearanceColors(dark).yellow;
    case SystemColor::controlBoundary:
        return appearanceColors(dark).controlBoundary;
    }
    // Reached only by a value outside the listed enumerators; it returns an invalid QColor.
    return {};
}

QColor systemColor(SystemColor color)
{
    return systemColor(color, ApplicationAppearance::instance().isDark());
}

QColor sidebarMaterialColor(const QPalette& palette)
{
    // Lightness below 128 counts as dark. The light table's window colour has lightness 236 and
    // the dark table's has 50, so each of our palettes picks its own table.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    return appearanceColors(dark).sidebarMaterial;
}

} // namespace qm
