/*
 * Draws the selected-row backgrounds of the editor's two row kinds: each builds a path and passes
 * it to the shared selection-shape drawing, with a look picked from emphasis and whether the
 * application appearance is dark.
 */
#include "app/rules-editor/RowViews.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/SelectionShape.h"

#include <QPainterPath>

namespace qm {
namespace {

constexpr double kSelectionInsetY = 2;
constexpr double kSelectionCornerRadius = 10;

// The appearance is read at each draw, so a switch to dark applies on the next paint.
SelectionLook look(bool emphasized)
{
    return selectionLook(emphasized, ApplicationAppearance::instance().isDark());
}

} // namespace

QRectF CustomRuleRowView::selectionRect(const QRectF& bounds)
{
    // Example: bounds (0, 0, 300, 40) give (15, 2, 270, 38), so the bottom edge stays at 40.
    return {bounds.x() + kSelectionInsetX, bounds.y() + kSelectionInsetY,
            bounds.width() - 2.0 * kSelectionInsetX, bounds.height() - kSelectionInsetY};
}

void CustomRuleRowView::drawSelection(QPainter& painter, const QRectF& bounds, bool emphasized)
{
    QPainterPath path;
    path.addRoundedRect(selectionRect(bounds), kSelectionCornerRadius, kSelectionCornerRadius);
    drawSelectionShape(painter, path, look(emphasized));
}

void DomainRowView::drawSelection(QPainter& painter, const QRectF& bounds, bool emphasized)
{
    QPainterPath path;
    path.addRect(bounds);
    drawSelectionShape(painter, path, look(emphasized));
}

} // namespace qm
