/*
 * Picks a selection's fill and optional edge colours, then paints them on a path; only an
 * unemphasized selection has an edge.
 */
#include "app/controls/SelectionShape.h"

#include "app/controls/CustomColor.h"
#include "app/controls/SystemPalette.h"

namespace qm {
namespace {

// The visible edge width. The pen is twice as wide because the clip cuts away the half of the
// stroke that falls outside, so a pen of 4 leaves 2 pixels inside.
constexpr double kEdgeWidth = 2;

} // namespace

SelectionLook selectionLook(bool emphasized, bool darkList)
{
    if (emphasized) {
        return {systemColor(SystemColor::selectedContentBackground), std::nullopt};
    }
    return {CustomColor::unemphasizedCellBackgroundColor(darkList),
            CustomColor::unemphasizedCellBorderColor(darkList)};
}

void drawSelectionShape(QPainter& painter, const QPainterPath& shape, const SelectionLook& look)
{
    // save() and restore() keep the antialiasing, clip and pen from reaching the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, look.fill);
    if (look.edge) {
        // Stroked on the shape and clipped to it: the edge lies inside.
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.strokePath(shape, QPen(*look.edge, 2 * kEdgeWidth));
    }
    painter.restore();
}

} // namespace qm
