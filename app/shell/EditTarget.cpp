/*
 * Routes the Edit menu's copy, paste and delete. An EditFocus object, made as a named child of the
 * application, remembers the last focused widget outside the menus. This lets editFocusWidget()
 * answer while the menu bar holds the focus. editRoute() picks either a Qt text field, which
 * answers for itself, or the nearest EditTarget among the widget's ancestors. validateEditRoute()
 * and performEditRoute() dispatch on the field's concrete type, and a command is performed only
 * when validation allows it.
 */
#include "app/shell/EditTarget.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace qm {
namespace {

bool clipboardHasText()
{
    // The clipboard may hold no data at all.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

bool validateLineEdit(const QLineEdit& field, EditCommand command)
{
    // Any echo mode but Normal, such as a password field, counts as secret. Copying from it is
    // refused, but deleting its selection is still allowed.
    const bool secret = field.echoMode() != QLineEdit::Normal;
    switch (command) {
    case EditCommand::copy:
        return field.hasSelectedText() && !secret;
    case EditCommand::paste:
        return !field.isReadOnly() && clipboardHasText();
    case EditCommand::remove:
        return !field.isReadOnly() && field.hasSelectedText();
    }
    // Reached only for a value outside the three commands.
    return false;
}

template <class TextView> bool validateTextView(const TextView& view, EditCommand command)
{
    const bool selection = view.textCursor().hasSelection();
    switch (command) {
    case EditCommand::copy:
        return selection;
    case EditCommand::paste:
        // The view's own canPaste decides whether the clipboard holds something it takes.
        return !view.isReadOnly() && view.canPaste();
    case EditCommand::remove:
        return !view.isReadOnly() && selection;
    }
    return false;
}

template <class Field> void performOnField(Field& field, EditCommand command)
{
    switch (command) {
    case EditCommand::copy:
        field.copy();
        return;
    case EditCommand::paste:
        field.paste();
        return;
    case EditCommand::remove:
        // QLineEdit has del(). A text view's textCursor() returns a cursor on the same document,
        // so removing through it edits the view.
        if constexpr (std::is_same_v<Field, QLineEdit>) {
            field.del();
        } else {
            field.textCursor().removeSelectedText();
        }
        return;
    }
}

bool isTextField(QWidget* widget)
{
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
           qobject_cast<QPlainTextEdit*>(widget);
}

bool isMenu(const QWidget* widget)
{
    return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget);
}

// The application's child that keeps the last focus widget outside the menus.
class EditFocus final : public QObject {
public:
    // The object name lets editFocusOf() find this one instance among the application's children.
    static constexpr QLatin1StringView kName{"qm.editFocus"};

    explicit EditFocus(QApplication& application)
        : QObject(&application)
    {
        setObjectName(kName);
        // Seeded with the current focus, so a menu opened before any focus change still has a
        // widget.
        remember(QApplication::focusWidget());
        connect(&application, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { remember(now); });
    }

    QWidget* last() const { return m_last; }

private:
    void remember(QWidget* widget)
    {
        // Null (the focus leaving the application) and the menus are ignored, so the previous
        // widget stays remembered.
        if (widget && !isMenu(widget)) {
            m_last = widget;
        }
    }

    // QPointer becomes null when the widget is destroyed, so last() never returns a deleted
    // widget.
    QPointer<QWidget> m_last;
};

EditFocus* editFocusOf(const QObject* application)
{
    // The cast checks the type as well, so another child with the same name is not taken for the
    // follower.
    return application ? dynamic_cast<EditFocus*>(application->findChild<QObject*>(
                             EditFocus::kName, Qt::FindDirectChildrenOnly))
                       : nullptr;
}

} // namespace

void followEditFocus(QApplication& application)
{
    if (!editFocusOf(&application)) {
        // Owned by the application as its child.
        new EditFocus(application);
    }
}

QWidget* editFocusWidget()
{
    QWidget* focus = QApplication::focusWidget();
    // A null focus is not a menu, so it is returned as null.
    if (!isMenu(focus)) {
        return focus;
    }
    const EditFocus* follower = editFocusOf(QCoreApplication::instance());
    return follower ? follower->last() : nullptr;
}

EditRoute editRoute(QWidget* focus)
{
    // Text fields come first, so a field inside an EditTarget answers for itself.
    if (isTextField(focus)) {
        return {focus, nullptr};
    }
    // Starts with the focus widget itself, then goes up through its parents.
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (auto* target = dynamic_cast<EditTarget*>(widget)) {
            return {nullptr, target};
        }
    }
    return {};
}

bool validateEditRoute(const EditRoute& route, EditCommand command)
{
    if (auto* line = qobject_cast<QLineEdit*>(route.textField)) {
        return validateLineEdit(*line, command);
    }
    if (auto* text = qobject_cast<QTextEdit*>(route.textField)) {
        return validateTextView(*text, command);
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(route.textField)) {
        return validateTextView(*plain, command);
    }
    // An empty route takes no command.
    return route.target && route.target->validateEditCommand(command);
}

void performEditRoute(const EditRoute& route, EditCommand command)
{
    // Validated again, so a command the route refuses does nothing even if it is triggered.
    if (!validateEditRoute(route, command)) {
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(route.textField)) {
        performOnField(*line, command);
    } else if (auto* text = qobject_cast<QTextEdit*>(route.textField)) {
        performOnField(*text, command);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(route.textField)) {
        performOnField(*plain, command);
    } else if (route.target) {
        route.target->performEditCommand(command);
    }
}

} // namespace qm
