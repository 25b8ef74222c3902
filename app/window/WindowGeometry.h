#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace qm {

// The main window's size when it is made.
inline constexpr QSize kMainWindowSize{930, 695};

// The main window's frame on a screen: centred across, and 40 points above
// the centre (the platform measures y upwards). A missing screen counts as
// one of no size at the origin.
QRect mainWindowFrame(const QRect& screen, QSize window);

// A restored frame on the screens there are now (their available areas): it
// goes to the screen it overlaps most (the first screen when it overlaps
// none), shrunk to fit it and moved inside it. Without screens it stays.
QRect restoredFrame(const QRect& frame, const QList<QRect>& screens);

// The wrapping widths of the option descriptions and of the custom-rule
// descriptions for a window of that width: the width less 320 and less 620,
// never below 0.
struct DescriptionWidths {
    double detail = 0;
    double customRule = 0;

    friend bool operator==(const DescriptionWidths&, const DescriptionWidths&) = default;
};
DescriptionWidths descriptionWidths(double windowWidth);

} // namespace qm
