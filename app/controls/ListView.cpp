#include "app/controls/ListView.h"

#include "app/controls/FocusTelling.h"

#include <QAccessible>

namespace qm {

void ListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // QListView's own would tell the row whether or not the list has the
    // focus.
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid() && hasFocus() && QAccessible::isActive()) {
        tellFocusOn(*this, current.row());
    }
}

void ListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // After the list's own focus event, which Qt sends once this returns.
    tellFocusAtNextTurn();
}

} // namespace qm
