#pragma once

class QApplication;
class QWidget;

namespace qm {

// The commands of the Edit menu.
enum class EditCommand { copy, paste, remove };

// A view that takes the Edit menu's commands while it or a widget inside it
// has the focus; the menu asks the nearest one from editFocusWidget() up.
// Main thread only.
class EditTarget {
public:
    virtual bool validateEditCommand(EditCommand command) const = 0;
    virtual void performEditCommand(EditCommand command) = 0;

protected:
    ~EditTarget() = default;
};

// Whether the focus widget answers the command itself (a text field: its
// selection and the clipboard's text), and the target above it otherwise.
struct EditRoute {
    QWidget* textField = nullptr;
    EditTarget* target = nullptr;
};

// Remembers, from now on, the last widget outside the menus that had the
// focus: the menu bar takes the focus while it is worked from the keyboard.
// Once per application; later calls add nothing.
void followEditFocus(QApplication& application);
// The widget the Edit menu's commands are for: the focus widget or, while
// the menu bar or a menu holds the focus, the one that had it before (none
// when nothing followed it).
QWidget* editFocusWidget();

// Where the command of the Edit menu goes from the widget that has the
// focus: a text field answers for itself, else the nearest EditTarget among
// the widget and its parents; nothing without either.
EditRoute editRoute(QWidget* focus);
// Whether the route's receiver takes the command now.
bool validateEditRoute(const EditRoute& route, EditCommand command);
// Sends the command along the route, if it takes it now.
void performEditRoute(const EditRoute& route, EditCommand command);

} // namespace qm
