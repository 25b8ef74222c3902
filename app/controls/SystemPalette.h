#pragma once

#include <QColor>
#include <QPalette>

namespace qm {

// The platform's named system colours, as our palettes give them.
enum class SystemColor {
    windowBackground,
    label,
    secondaryLabel,
    separator,
    controlAccent,
    link,
    white,
    black,
    lightGray,
    darkGray,
    selectedContentBackground,
    selectedMenuItemText,
    disabledControlText,
    yellow,
    // The face of a push button: white, or the dark grey of the dark palette.
    buttonFace,
    // The ring around the control that has the keyboard focus: the accent,
    // opaque, so that it stands out in either appearance.
    keyboardFocusIndicator,
    // The outline of a check box or radio, and the edge of a selection in a
    // list without the focus.
    controlBoundary,
};

// Our palette of the light or the dark appearance: what the application is
// given, and what a view that takes an appearance of its own is given.
QPalette systemPalette(bool dark);

// The system colour of the application's appearance (never the asking
// widget's), built afresh on every call.
QColor systemColor(SystemColor color);

// The same colour in the given appearance.
QColor systemColor(SystemColor color, bool dark);

// The material behind a sidebar in a palette of ours: it follows the palette
// of the view that draws it, so a sidebar with an appearance of its own shows
// its own material.
QColor sidebarMaterialColor(const QPalette& palette);

} // namespace qm
