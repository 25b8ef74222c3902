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
    return {QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))), window};
}

DescriptionWidths descriptionWidths(double windowWidth)
{
    return {std::max(0.0, windowWidth - kDetailMargin),
            std::max(0.0, windowWidth - kCustomRuleMargin)};
}

} // namespace qm
