/*
 * Sends screen readers focus events through QAccessible, for the active menu item or the focused
 * widget, either at once or deferred to the next event-loop turn.
 */
#include "app/controls/FocusTelling.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace qm {
namespace {

// The current row of a list, as its accessible child; -1 for another widget.
int currentRowChild(const QWidget& widget)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(&widget);
    const QModelIndex current = view ? view->currentIndex() : QModelIndex();
    return current.isValid() ? current.row() : -1;
}

} // namespace

void tellFocus()
{
    if (!QAccessible::isActive()) {
        return;
    }
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        // With no active action, indexOf gives -1, which names the menu itself.
        tellFocusOn(*menu, static_cast<int>(menu->actions().indexOf(menu->activeAction())));
        return;
    }
    if (QWidget* focus = QApplication::focusWidget()) {
        tellFocusOn(*focus, currentRowChild(*focus));
    }
}

void tellFocusOn(QWidget& widget, int child)
{
    QAccessibleEvent event(&widget, QAccessible::Focus);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

void tellFocusAtNextTurn()
{
    // The flag merges every call made before the timer fires into a single deferred report.
    static bool pending = false;
    if (pending || !QAccessible::isActive()) {
        return;
    }
    pending = true;
    // A zero timeout runs after the pending events, so the report comes after Qt's own focus
    // events.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        pending = false;
        tellFocus();
    });
}

} // namespace qm
