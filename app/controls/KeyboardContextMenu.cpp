#include "app/controls/KeyboardContextMenu.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>

namespace qm {

bool isContextMenuShortcut(const QKeyEvent& event)
{
    return event.key() == Qt::Key_F10 &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

QPoint contextMenuPoint(const QAbstractItemView& view, const QContextMenuEvent& event)
{
    if (event.reason() != QContextMenuEvent::Keyboard) {
        return event.pos();
    }
    const QModelIndex current = view.currentIndex();
    const QRect row = current.isValid() ? view.visualRect(current) : QRect();
    if (row.isValid() && view.viewport()->rect().intersects(row)) {
        return row.center();
    }
    return {};
}

void sendKeyboardContextMenu(QAbstractItemView& view)
{
    QWidget* viewport = view.viewport();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), viewport->mapToGlobal(QPoint()));
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace qm
