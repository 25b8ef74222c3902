#pragma once

class QWidget;

namespace qm {

// Tells screen readers where the keys go: the active item of the open menu
// that holds them, else the focus widget, with its current row for a list.
// Nothing while no reader listens or nothing has the focus. Main thread only.
void tellFocus();

// Tells screen readers that the widget has the focus, on its accessible
// child `child` (a list's row; -1 for none).
void tellFocusOn(QWidget& widget, int child = -1);

// The same at the event loop's next turn, once, after the focus events of the
// work under way: for code that moved the focus so that the last event a
// reader got names another widget (a focus handed back from inside a focus
// change, whose event Qt sends before the refused one's; a focus taken or
// given back behind an open menu).
void tellFocusAtNextTurn();

} // namespace qm
