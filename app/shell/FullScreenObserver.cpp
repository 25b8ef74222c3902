/*
 * Filters every event of the application and reacts only to WindowStateChange events on top-level
 * widgets. It compares the event's old state with the window's current one and emits a signal only
 * when the full-screen flag turns on or off.
 */
#include "app/shell/FullScreenObserver.h"

#include <QApplication>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace qm {

FullScreenObserver::FullScreenObserver(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

FullScreenObserver::~FullScreenObserver() = default;

bool FullScreenObserver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::WindowStateChange) {
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) {
        return false;
    }
    const bool was =
        static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowFullScreen);
    const bool is = widget->windowState().testFlag(Qt::WindowFullScreen);
    if (!was && is) {
        emit willEnterFullScreen();
    } else if (was && !is) {
        emit willExitFullScreen();
    }
    // The event is never consumed; the window still receives it.
    return false;
}

} // namespace qm
