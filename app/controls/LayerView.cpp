/*
 * Paints a widget as a rounded rectangle with a fill, a border and, while it has focus, a ring
 * shaped by the subclass's focusRingMask. Subclasses set the layer in updateLayer, which this
 * class calls at polish, on each appearance change and on enabling or disabling. Each setter
 * stores its field and schedules a repaint.
 */
#include "app/controls/LayerView.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/SystemPalette.h"

#include <QEvent>
#include <QPainter>

namespace qm {

LayerView::LayerView(QWidget* parent)
    : QWidget(parent)
{
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            &LayerView::updateLayer);
}

LayerView::~LayerView() = default;

void LayerView::setLayerBackgroundColor(const QColor& color)
{
    m_layer.backgroundColor = color;
    update();
}

void LayerView::setLayerBorder(double width, const QColor& color)
{
    m_layer.borderWidth = width;
    m_layer.borderColor = color;
    update();
}

void LayerView::setLayerCornerRadius(double radius)
{
    m_layer.cornerRadius = radius;
    update();
}

// Empty here, so a plain LayerView keeps whatever the setters gave it.
void LayerView::updateLayer() {}

bool LayerView::event(QEvent* event)
{
    if (event->type() == QEvent::Polish) {
        // Polish comes before the first show, so the first paint already has the subclass's layer.
        updateLayer();
    }
    return QWidget::event(event);
}

void LayerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateLayer();
    }
}

void LayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Antialiasing is used only for rounded corners, so square edges stay on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, m_layer.cornerRadius > 0);
    // The stroke is centred on the path, so insetting by half the border width keeps it inside the
    // widget: a width of 2 insets the frame by 1 on each side.
    const double inset = m_layer.borderWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(frame, m_layer.cornerRadius, m_layer.cornerRadius);
    if (m_layer.backgroundColor.alpha() > 0) {
        painter.fillPath(shape, m_layer.backgroundColor);
    }
    if (m_layer.borderWidth > 0 && m_layer.borderColor.isValid()) {
        painter.strokePath(shape, QPen(m_layer.borderColor, m_layer.borderWidth));
    }
    if (hasFocus()) {
        const QPainterPath ring = focusRingMask();
        if (!ring.isEmpty()) {
            painter.setRenderHint(QPainter::Antialiasing);
            // The ring is a 3-wide pen in the system's focus colour, antialiased whatever the
            // corner radius.
            painter.strokePath(ring, QPen(systemColor(SystemColor::keyboardFocusIndicator), 3));
        }
    }
}

} // namespace qm
