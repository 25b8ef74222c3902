/*
 * A layer view with a clear background that sends its action on a left-button release inside its
 * bounds. The press is accepted only so that the release comes here as well.
 */
#include "app/controls/LinkControl.h"

#include <QMouseEvent>

namespace qm {

LinkControl::LinkControl(QWidget* parent)
    : LayerView(parent)
{
}

LinkControl::~LinkControl() = default;

void LinkControl::updateLayer()
{
    setLayerBackgroundColor(QColor(0, 0, 0, 0));
}

void LinkControl::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the release comes here too.
    event->accept();
}

void LinkControl::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release outside the bounds after a press inside sends nothing, so dragging off cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        sendAction();
    }
}

} // namespace qm
