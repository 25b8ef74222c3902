/*
 * Implements a layer-drawn button that sends its ControlTarget action from a mouse press, a
 * release inside it in mouseUp mode, the space bar, or an accessibility press. Each style setter
 * redraws the layer from its three style fields. The focus policy is worked out again whenever
 * ControlsHub signals a change.
 */
#include "app/controls/ButtonControl.h"

#include "app/controls/ControlsHub.h"
#include "app/controls/KeyboardFocus.h"
#include "app/controls/SystemPalette.h"
#include "platform/System.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace qm {

ButtonControl::ButtonControl(QWidget* parent)
    : LayerView(parent)
{
    installControlAccessibility();
    // Set once now; the connection below keeps it current.
    updateFocusPolicy();
    connect(&ControlsHub::instance(), &ControlsHub::changed, this,
            &ButtonControl::updateFocusPolicy);
}

ButtonControl::~ButtonControl() = default;

void ButtonControl::setBordered(bool bordered)
{
    m_bordered = bordered;
    updateLayer();
}

void ButtonControl::setCorner(bool corner)
{
    m_corner = corner;
    updateLayer();
}

void ButtonControl::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    updateLayer();
}

void ButtonControl::performAction()
{
    sendAction();
}

bool ButtonControl::accessibilityPerformPress()
{
    performAction();
    return true;
}

void ButtonControl::updateLayer()
{
    // The border is 1 or 0 and the radius 5 or 0; the fill is always reset to transparent.
    setLayerBorder(m_bordered ? 1 : 0, m_borderColor);
    setLayerCornerRadius(m_corner ? 5 : 0);
    setLayerBackgroundColor(QColor(0, 0, 0, 0));
}

void ButtonControl::updateFocusPolicy()
{
    const bool fullKeyboardAccess = platform::fullKeyboardAccess();
    setFocusPolicy(
        focusPolicyFor(fullKeyboardAccess, fullKeyboardAccess && ControlsHub::instance().crAdd()));
}

void ButtonControl::mousePressEvent(QMouseEvent* event)
{
    // Accepted even when ignored, so the click does not pass on to the parent widget.
    event->accept();
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        return;
    }
    // In mouseUp mode a press only shows the pressed fill; otherwise a press inside, with an
    // action set, acts at once.
    if (m_mouseUp) {
        setLayerBackgroundColor(systemColor(SystemColor::selectedContentBackground));
    } else if (rect().contains(event->position().toPoint()) && action()) {
        performAction();
    }
}

void ButtonControl::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        return;
    }
    setLayerBackgroundColor(QColor(0, 0, 0, 0));
    // Acts only when released inside; a press dragged out and released there does nothing, though
    // the fill is still cleared above.
    if (m_mouseUp && rect().contains(event->position().toPoint()) && action()) {
        performAction();
    }
}

void ButtonControl::keyPressEvent(QKeyEvent* event)
{
    // Keys other than the space bar on the focused control go on to LayerView.
    if (!sendActionOnSpaceBar(*this, event)) {
        LayerView::keyPressEvent(event);
    }
}

QPainterPath ButtonControl::focusRingMask() const
{
    // The focus ring follows the whole rectangle and ignores the corner radius.
    QPainterPath mask;
    mask.addRect(rect());
    return mask;
}

} // namespace qm
