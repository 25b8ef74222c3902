#include "app/window/WindowGeometry.h"

#include <algorithm>

namespace qm {
namespace {

constexpr int kAboveCentre = 40;
constexpr double kDetailMargin = 320;
constexpr double kCustomRuleMargin = 620;

} // namespace

QRect mainWindowFrame(const QRect& screen, QSize window)
{
    const int x = screen.x() + screen.width() / 2 - window.width() / 2;
    const int y = screen.y() + screen.height() / 2 - window.height() / 2 - kAboveCentre;
    return {QPoint(x, y), window};
}

DescriptionWidths descriptionWidths(double windowWidth)
{
    return {std::max(0.0, windowWidth - kDetailMargin),
            std::max(0.0, windowWidth - kCustomRuleMargin)};
}

} // namespace qm
