#pragma once

#include <QContextMenuEvent>
#include <QPoint>

class QAbstractItemView;
class QKeyEvent;
class QMenu;

namespace qm {

// Shift+F10, the keyboard's way to a context menu beside the Menu key (which
// the platform already delivers as a context-menu event of the keyboard).
bool isContextMenuShortcut(const QKeyEvent& event);

// Where the context menu of an item view opens, in its viewport's
// coordinates: the pointer's place for the mouse; for the keyboard the centre
// of the current row (the keyboard's place), else the view's top corner.
QPoint contextMenuPoint(const QAbstractItemView& view, const QContextMenuEvent& event);

// Asks the view for its context menu as the keyboard does (its handler takes
// the place from contextMenuPoint()).
void sendKeyboardContextMenu(QAbstractItemView& view);

// Opened by the keyboard, a menu starts with its first enabled item active,
// so a screen reader tells it at once; opened by the mouse, with none.
void activateFirstItemForKeyboard(QMenu& menu, QContextMenuEvent::Reason reason);

// Runs the menu modally at the global position, readied by
// activateFirstItemForKeyboard after the menu's own aboutToShow handlers
// (which may enable its items) have run.
void execContextMenu(QMenu& menu, QPoint globalPosition, QContextMenuEvent::Reason reason);

// The same for a menu that pops up at the global position and returns at
// once, such as a button's.
void popUpMenu(QMenu& menu, QPoint globalPosition, QContextMenuEvent::Reason reason);

} // namespace qm
