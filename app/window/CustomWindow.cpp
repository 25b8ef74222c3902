/*
 * Implements the main window's focus refusal. Every focus change between two widgets of this
 * window is checked against refuseFocus, using the interface state's crAdd and renameProfile
 * flags. A refused change is undone by handing the focus back to the widget that lost it, and the
 * window also emits its size after each resize.
 */
#include "app/window/CustomWindow.h"

#include "app/controls/FocusTelling.h"
#include "app/window/FirstResponderFilter.h"
#include "app/window/WindowHub.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScopedValueRollback>

namespace qm {

CustomWindow::CustomWindow(WindowHub& hub, QWidget* parent)
    : QMainWindow(parent)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("mainWindow"));
    connect(qApp, &QApplication::focusChanged, this, &CustomWindow::focusChanged);
}

CustomWindow::~CustomWindow()
{
    // The widgets' destruction moves the focus: this is no window any more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

bool CustomWindow::refuses(const QWidget* responder, const QWidget* current) const
{
    return refuseFocus(responderRole(responder), responderRole(current),
                       m_hub.interfaceState().crAdd(), m_hub.interfaceState().renameProfile());
}

bool CustomWindow::makeFirstResponder(QWidget* responder)
{
    if (refuses(responder, QApplication::focusWidget())) {
        return false;
    }
    // A null responder receives nothing, but the call still reports success unless the rule
    // refuses.
    if (responder) {
        responder->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

bool CustomWindow::focusNextPrevChild(bool next)
{
    // The flag is set only while Qt moves the focus by keyboard, so focusChanged lets Tab and
    // Backtab through; the rollback restores the previous value afterwards.
    const QScopedValueRollback moving(m_movingByKeyboard, true);
    return QMainWindow::focusNextPrevChild(next);
}

void CustomWindow::focusChanged(QWidget* old, QWidget* now)
{
    // Ignored cases are a change from or to no widget, a widget of another window, and any change
    // the rule allows.
    if (m_handingBack || m_movingByKeyboard || !old || !now || old->window() != this ||
        now->window() != this || !refuses(now, old)) {
        return;
    }
    // The flag keeps the setFocus below, which fires focusChanged again, from being checked a
    // second time.
    m_handingBack = true;
    old->setFocus(Qt::OtherFocusReason);
    m_handingBack = false;
    // Qt tells the refused widget's focus after the one handed back.
    tellFocusAtNextTurn();
}

void CustomWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    emit resized(event->size());
}

} // namespace qm
