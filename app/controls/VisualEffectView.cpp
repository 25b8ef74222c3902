/*
 * Paints the whole widget with the sidebar material colour taken from its own palette, so it
 * follows the appearance it inherits.
 */
#include "app/controls/VisualEffectView.h"

#include "app/controls/SystemPalette.h"

#include <QPainter>

namespace qm {

VisualEffectView::VisualEffectView(QWidget* parent)
    : QWidget(parent)
{
}

VisualEffectView::~VisualEffectView() = default;

void VisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), sidebarMaterialColor(palette()));
}

} // namespace qm
