#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <optional>

namespace qm {

// Where the popover window goes: its frame on the screen, and the point of
// its arrow from the window's left edge (none: no arrow).
struct PopoverPlacement {
    QRect frame;
    std::optional<int> arrowX;

    friend bool operator==(const PopoverPlacement&, const PopoverPlacement&) = default;
};

// A window of the size centred under the button, kept inside the screen and,
// where it is wide enough, across inside the browser window, its arrow at the
// button's middle (kept clear of the rounded corners by arrowMargin); without
// a button, centred on the screen with no arrow.
PopoverPlacement placePopover(const std::optional<QRectF>& button,
                              const std::optional<QRectF>& browserWindow, QSize size,
                              const QRect& screen, int arrowMargin);

} // namespace qm
