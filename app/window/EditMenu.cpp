/*
 * Builds the Edit menu and routes its three commands through the edit-route helpers: opening the
 * menu asks the current edit focus widget which commands it can take, and choosing an item or
 * pressing its shortcut works out the route again at that moment and performs it.
 */
#include "app/window/EditMenu.h"

#include "app/shell/ApplicationLanguage.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace qm {

EditMenu::EditMenu(QMenuBar& menuBar, QAction* before, QObject* parent)
    : QObject(parent)
{
    // Only a QApplication gets edit-focus tracking; with any other core application instance this
    // step is skipped.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        followEditFocus(*application);
    }
    m_menu = new QMenu(localized("Edit"), &menuBar);
    m_menu->setObjectName(QStringLiteral("editMenu"));
    menuBar.insertMenu(before, m_menu);
    const auto add = [this](const char* title, EditCommand command, QKeySequence shortcut) {
        QAction* action = m_menu->addAction(localized(title));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, [this, command] { choose(command); });
        return action;
    };
    m_copy = add("Copy", EditCommand::copy, QKeySequence::Copy);
    m_paste = add("Paste", EditCommand::paste, QKeySequence::Paste);
    // The Delete key stays with the focus widget: a text field deletes
    // characters, the rule list its rules.
    m_delete = add("Delete", EditCommand::remove, {});
    connect(m_menu, &QMenu::aboutToShow, this, &EditMenu::validateItems);
    // A disabled QAction ignores its shortcut, so all three items are enabled again when the menu
    // closes, and a shortcut is then judged by the route found when it fires.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        for (QAction* action : {m_copy.data(), m_paste.data(), m_delete.data()}) {
            action->setEnabled(true);
        }
    });
}

EditMenu::~EditMenu() = default;

QAction* EditMenu::action(EditCommand command) const
{
    switch (command) {
    case EditCommand::copy:
        return m_copy;
    case EditCommand::paste:
        return m_paste;
    case EditCommand::remove:
        return m_delete;
    }
    return nullptr;
}

void EditMenu::validateItems()
{
    // The route is found once here, and each command is checked against that same route.
    const EditRoute route = editRoute(editFocusWidget());
    for (const auto command : {EditCommand::copy, EditCommand::paste, EditCommand::remove}) {
        action(command)->setEnabled(validateEditRoute(route, command));
    }
}

void EditMenu::choose(EditCommand command)
{
    performEditRoute(editRoute(editFocusWidget()), command);
}

} // namespace qm
