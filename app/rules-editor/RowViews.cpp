#include "app/rules-editor/RowViews.h"

#include "app/controls/CustomColor.h"
#include "app/controls/SystemPalette.h"

#include <QPainterPath>

namespace qm {
namespace {

constexpr double kSelectionInsetY = 2;
constexpr double kSelectionCornerRadius = 10;

QColor selectionColor(bool emphasized)
{
    return emphasized ? systemColor(SystemColor::selectedContentBackground)
                      : CustomColor::unemphasizedCellBackgroundColor();
}

} // namespace

QRectF CustomRuleRowView::selectionRect(const QRectF& bounds)
{
    return {bounds.x() + kSelectionInsetX, bounds.y() + kSelectionInsetY,
            bounds.width() - 2.0 * kSelectionInsetX, bounds.height() - kSelectionInsetY};
}

void CustomRuleRowView::drawSelection(QPainter& painter, const QRectF& bounds, bool emphasized)
{
    QPainterPath path;
    path.addRoundedRect(selectionRect(bounds), kSelectionCornerRadius, kSelectionCornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, selectionColor(emphasized));
    painter.restore();
}

void DomainRowView::drawSelection(QPainter& painter, const QRectF& bounds, bool emphasized)
{
    painter.fillRect(bounds, selectionColor(emphasized));
}

} // namespace qm
