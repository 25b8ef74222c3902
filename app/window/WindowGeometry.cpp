/*
 * Pure geometry helpers with no shared state: a centred frame for a new window, a saved frame
 * fitted back onto whatever screens exist now, and the text wrap widths for a given window width.
 */
#include "app/window/WindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

constexpr int kAboveCentre = 40;
constexpr double kDetailMargin = 320;
constexpr double kCustomRuleMargin = 620;

} // namespace

QRect mainWindowFrame(const QRect& screen, QSize window)
{
    const double x = screen.x() + (screen.width() - window.width()) / 2.0;
    const double y = screen.y() + (screen.height() - window.height()) / 2.0 - kAboveCentre;
    // Flooring rounds half-point offsets down: on a 1440-wide screen at x 0, a 930-wide window
    // gives x = 255.0, while a 931-wide one gives 254.5, which becomes 254.
    return {QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))), window};
}

QRect restoredFrame(const QRect& frame, const QList<QRect>& screens)
{
    if (screens.isEmpty()) {
        return frame;
    }
    const auto overlap = [&frame](const QRect& screen) {
        const QRect shared = screen.intersected(frame);
        // The area is computed in 64 bits so that the product of two large int sides cannot
        // overflow.
        return shared.isEmpty() ? 0LL : static_cast<long long>(shared.width()) * shared.height();
    };
    const QRect screen = *std::max_element(
        screens.begin(), screens.end(),
        [&overlap](const QRect& a, const QRect& b) { return overlap(a) < overlap(b); });
    QRect placed(frame.topLeft(), frame.size().boundedTo(screen.size()));
    // QRect::right() is left + width - 1, hence the + 1. The size was bounded to the screen first,
    // so the clamp range is never inverted. For a screen spanning 0..1439 and a width of 930, the
    // left edge is clamped into 0..510.
    placed.moveLeft(std::clamp(placed.left(), screen.left(), screen.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), screen.top(), screen.bottom() - placed.height() + 1));
    return placed;
}

DescriptionWidths descriptionWidths(double windowWidth)
{
    return {std::max(0.0, windowWidth - kDetailMargin),
            std::max(0.0, windowWidth - kCustomRuleMargin)};
}

} // namespace qm
