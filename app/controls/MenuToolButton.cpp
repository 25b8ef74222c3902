/*
 * Records whether QToolButton's mouse handling is running, so that a menu opened from its pressed
 * or clicked signals can tell the mouse from the keyboard. The flag is set only for the length of
 * each mouse handler.
 */
#include "app/controls/MenuToolButton.h"

#include <QScopedValueRollback>

namespace qm {

QContextMenuEvent::Reason MenuToolButton::pressReason() const
{
    return m_handlingMouse ? QContextMenuEvent::Mouse : QContextMenuEvent::Keyboard;
}

void MenuToolButton::mousePressEvent(QMouseEvent* event)
{
    // The rollback restores the previous value on return, so the flag is true only while the base
    // handler, and the signals it emits, run.
    const QScopedValueRollback handling(m_handlingMouse, true);
    QToolButton::mousePressEvent(event);
}

void MenuToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    const QScopedValueRollback handling(m_handlingMouse, true);
    QToolButton::mouseReleaseEvent(event);
}

QContextMenuEvent::Reason menuOpeningReason(const QWidget* opener)
{
    const auto* button = qobject_cast<const MenuToolButton*>(opener);
    return button ? button->pressReason() : QContextMenuEvent::Keyboard;
}

} // namespace qm
