/*
 * A layer-backed button whose title colour lives in a separate label: the control stores the
 * colour and pushes it into that label's palette whenever either changes. updateLayer() gives the
 * filled look and clear() the plain one. A left press sends the action, the release is swallowed,
 * and Space goes through sendActionOnSpaceBar.
 */
#include "app/controls/CustomButtonControl.h"

#include "app/controls/CustomColor.h"
#include "app/controls/KeyboardFocus.h"
#include "app/controls/SystemPalette.h"
#include "platform/System.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace qm {

CustomButtonControl::CustomButtonControl(QWidget* parent)
    : LayerView(parent)
{
    const bool fullKeyboardAccess = platform::fullKeyboardAccess();
    // Both arguments come from the one platform setting, so whether the button takes focus follows
    // full keyboard access.
    setFocusPolicy(focusPolicyFor(fullKeyboardAccess, fullKeyboardAccess));
    setTitleColor(CustomColor::disabledColor());
}

CustomButtonControl::~CustomButtonControl() = default;

void CustomButtonControl::setNameTextField(QLabel* nameTextField)
{
    m_nameTextField = nameTextField;
    // A label set after a colour change takes the stored colour at once; a null label only keeps
    // the colour for later.
    setTitleColor(m_titleColor);
}

void CustomButtonControl::updateLayer()
{
    setLayerCornerRadius(10);
    setLayerBackgroundColor(systemColor(SystemColor::selectedContentBackground));
    // The title colour is reapplied on each layer update, so enabling or disabling shows at the
    // next update.
    setTitleColor(isEnabled() ? systemColor(SystemColor::white) : CustomColor::disabledColor());
}

void CustomButtonControl::clear()
{
    setLayerBackgroundColor(QColor(0, 0, 0, 0));
    setTitleColor(isEnabled() ? CustomColor::extensionTextColor() : CustomColor::disabledColor());
}

void CustomButtonControl::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    if (m_nameTextField) {
        QPalette palette = m_nameTextField->palette();
        palette.setColor(QPalette::WindowText, color);
        m_nameTextField->setPalette(palette);
    }
}

void CustomButtonControl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        return;
    }
    // With mouseUp the press acts even outside the rect or with no action set; otherwise both must
    // hold, so a press at (-3, 5) sends nothing.
    if (m_mouseUp || (rect().contains(event->position().toPoint()) && action())) {
        sendAction();
    }
}

void CustomButtonControl::mouseReleaseEvent(QMouseEvent* event)
{
    // The press acted already.
    event->accept();
}

void CustomButtonControl::keyPressEvent(QKeyEvent* event)
{
    if (!sendActionOnSpaceBar(*this, event)) {
        LayerView::keyPressEvent(event);
    }
}

QPainterPath CustomButtonControl::focusRingMask() const
{
    QPainterPath mask;
    mask.addRect(rect());
    return mask;
}

} // namespace qm
