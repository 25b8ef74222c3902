#include "extensions/toolbar/PopoverPlacement.h"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

// Between the button's bottom edge and the arrow's point.
constexpr int kGap = 2;

int clampInto(int origin, int length, int low, int high)
{
    return std::clamp(origin, low, std::max(low, high - length));
}

} // namespace

PopoverPlacement placePopover(const std::optional<QRectF>& button, QSize size, const QRect& screen,
                              int arrowMargin)
{
    const int screenRight = screen.left() + screen.width();
    const int screenBottom = screen.top() + screen.height();
    if (!button) {
        const QPoint origin(screen.left() + (screen.width() - size.width()) / 2,
                            screen.top() + (screen.height() - size.height()) / 2);
        return {QRect(origin, size), std::nullopt};
    }
    const double middle = button->x() + button->width() / 2;
    const int x = clampInto(static_cast<int>(std::lround(middle - size.width() / 2.0)),
                            size.width(), screen.left(), screenRight);
    const int y = clampInto(static_cast<int>(std::lround(button->y() + button->height())) + kGap,
                            size.height(), screen.top(), screenBottom);
    const int arrowX = std::clamp(static_cast<int>(std::lround(middle)) - x, arrowMargin,
                                  std::max(arrowMargin, size.width() - arrowMargin));
    return {QRect(QPoint(x, y), size), arrowX};
}

} // namespace qm
