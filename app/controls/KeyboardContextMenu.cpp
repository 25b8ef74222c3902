/*
 * Opens context menus so that those opened by the keyboard start on their first usable item.
 * contextMenuPoint and sendKeyboardContextMenu turn a keyboard request on an item view into a
 * context-menu event placed at the current row. execContextMenu and popUpMenu both show the menu
 * through showReadied, which hooks aboutToShow only while its show call runs.
 */
#include "app/controls/KeyboardContextMenu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <functional>

namespace qm {
namespace {

// Shows the menu (both ways of showing run its aboutToShow handlers first),
// readied by activateFirstItemForKeyboard after those handlers, which may
// enable its items.
void showReadied(QMenu& menu, QContextMenuEvent::Reason reason, const std::function<void()>& show)
{
    // Qt calls slots in the order they were connected, so this one, connected last, runs after the
    // menu's own handlers. It is disconnected as soon as show() returns, so repeated shows never
    // stack handlers; for exec() that is after the menu has closed.
    const auto ready = QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, reason] {
        activateFirstItemForKeyboard(menu, reason);
    });
    show();
    QObject::disconnect(ready);
}

} // namespace

bool isContextMenuShortcut(const QKeyEvent& event)
{
    // The keypad bit is masked off so that it alone does not spoil the match; any other modifier,
    // as in Ctrl+Shift+F10, does.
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
    // A current row scrolled out of the viewport gives no point inside it, so the default QPoint
    // (0, 0), the viewport's top-left corner, is returned.
    if (row.isValid() && view.viewport()->rect().intersects(row)) {
        return row.center();
    }
    return {};
}

void sendKeyboardContextMenu(QAbstractItemView& view)
{
    QWidget* viewport = view.viewport();
    // The local position is left empty because the handler, seeing the Keyboard reason, takes its
    // place from the current row instead.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), viewport->mapToGlobal(QPoint()));
    QCoreApplication::sendEvent(viewport, &event);
}

void activateFirstItemForKeyboard(QMenu& menu, QContextMenuEvent::Reason reason)
{
    QAction* first = nullptr;
    if (reason == QContextMenuEvent::Keyboard) {
        const auto actions = menu.actions();
        const auto found = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
            return action->isVisible() && action->isEnabled() && !action->isSeparator();
        });
        first = found == actions.end() ? nullptr : *found;
    }
    // Null clears any active action, so a mouse-opened menu, or one with no visible, enabled
    // non-separator item, starts with none.
    menu.setActiveAction(first);
}

void execContextMenu(QMenu& menu, QPoint globalPosition, QContextMenuEvent::Reason reason)
{
    showReadied(menu, reason, [&menu, globalPosition] { menu.exec(globalPosition); });
}

void popUpMenu(QMenu& menu, QPoint globalPosition, QContextMenuEvent::Reason reason)
{
    showReadied(menu, reason, [&menu, globalPosition] { menu.popup(globalPosition); });
}

} // namespace qm
