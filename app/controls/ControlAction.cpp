/*
 * Sends a control's stored action, when one is set, either directly or on a space bar press while
 * the control has the focus.
 */
#include "app/controls/ControlAction.h"

#include <QKeyEvent>
#include <QWidget>

namespace qm {

void ControlTarget::sendAction() const
{
    if (m_action) {
        m_action();
    }
}

bool ControlTarget::sendActionOnSpaceBar(const QWidget& control, QKeyEvent* event) const
{
    if (event->key() != Qt::Key_Space || !control.hasFocus()) {
        return false;
    }
    event->accept();
    sendAction();
    return true;
}

} // namespace qm
