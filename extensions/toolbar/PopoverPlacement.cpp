/*
 * Places the popover window under the toolbar button and points its arrow at it. The horizontal
 * range is the browser window's span on the screen when the popover fits there, else the whole
 * screen; the vertical range is always the screen. The arrow is measured back from the clamped
 * left edge, so it still reaches the button's middle after the window was pushed sideways.
 */
#include "extensions/toolbar/PopoverPlacement.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm {
namespace {

// Between the button's bottom edge and the arrow's point.
constexpr int kGap = 2;

int clampInto(int origin, int length, int low, int high)
{
    // The max keeps the upper bound at or above low, as std::clamp requires; a window longer than
    // the range goes to the low edge, e.g. low 0, high 100, length 150 gives 0.
    return std::clamp(origin, low, std::max(low, high - length));
}

// The screen's columns the popover may take: the browser window's part of the
// screen when the popover fits in it, else the whole screen.
std::pair<int, int> horizontalRange(const std::optional<QRectF>& browserWindow, int width,
                                    const QRect& screen)
{
    const int screenRight = screen.left() + screen.width();
    if (browserWindow) {
        // Ceiling here and floor below round the browser window's edges inward, never past them.
        const int left =
            std::max(screen.left(), static_cast<int>(std::ceil(browserWindow->left())));
        const int right =
            std::min(screenRight, static_cast<int>(std::floor(browserWindow->right())));
        if (right - left >= width) {
            return {left, right};
        }
    }
    return {screen.left(), screenRight};
}

} // namespace

PopoverPlacement placePopover(const std::optional<QRectF>& button,
                              const std::optional<QRectF>& browserWindow, QSize size,
                              const QRect& screen, int arrowMargin)
{
    const int screenBottom = screen.top() + screen.height();
    if (!button) {
        const QPoint origin(screen.left() + (screen.width() - size.width()) / 2,
                            screen.top() + (screen.height() - size.height()) / 2);
        return {QRect(origin, size), std::nullopt};
    }
    const double middle = button->x() + button->width() / 2;
    const auto [left, right] = horizontalRange(browserWindow, size.width(), screen);
    // E.g. a button at x 100, width 20 has its middle at 110; a 300 wide window starts at -40,
    // which a screen starting at 0 clamps to 0.
    const int x = clampInto(static_cast<int>(std::lround(middle - size.width() / 2.0)),
                            size.width(), left, right);
    const int y = clampInto(static_cast<int>(std::lround(button->y() + button->height())) + kGap,
                            size.height(), screen.top(), screenBottom);
    // Continuing the example, the arrow sits at 110 - 0 = 110, kept at least arrowMargin from each
    // edge; the max guards windows narrower than two margins.
    const int arrowX = std::clamp(static_cast<int>(std::lround(middle)) - x, arrowMargin,
                                  std::max(arrowMargin, size.width() - arrowMargin));
    return {QRect(QPoint(x, y), size), arrowX};
}

} // namespace qm
