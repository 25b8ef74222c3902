/*
 * Draws the rounded selection behind a profile row, and only for a selected row. selectionRect
 * insets the row 10 points at the sides and 4 at top and bottom, and drawSelection fills that
 * shape, with a 6-point corner radius, through drawSelectionShape.
 */
#include "app/window/ProfileRowView.h"

#include <QPainterPath>
#include <QStyle>

namespace qm {
namespace {

constexpr int kSelectionInset = 10;
constexpr qreal kSelectionCornerRadius = 6;

} // namespace

QRectF ProfileRowView::selectionRect(const QStyleOptionViewItem& option)
{
    return QRectF(option.rect).adjusted(kSelectionInset, 4, -kSelectionInset, -4);
}

void ProfileRowView::drawSelection(QPainter& painter, const QStyleOptionViewItem& option,
                                   const SelectionLook& look)
{
    if (!(option.state & QStyle::State_Selected)) {
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(selectionRect(option), kSelectionCornerRadius, kSelectionCornerRadius);
    drawSelectionShape(painter, shape, look);
}

} // namespace qm
