#pragma once

#include <QContextMenuEvent>
#include <QPoint>

class QAbstractItemView;
class QKeyEvent;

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

} // namespace qm
