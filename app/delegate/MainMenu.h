#pragma once

#include "app/delegate/MenuValidation.h"
#include "app/window/EditMenu.h"

#include <QAction>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace qm {

// One item of the main menu: its menu, its title (the English key), the
// command and the shortcut.
struct MainMenuItem {
    const char* menu;
    const char* title;
    MainMenuCommand command;
    const char* shortcut;
};
const std::vector<MainMenuItem>& mainMenuItems();

// The main menu in a menu bar: the application menu (About, Preferences),
// File (the profile commands, Quit), Edit (EditMenu), View (the four pages) and Help. Each item is
// validated when its menu opens, and again when it is chosen, since a shortcut acts on what the
// menu showed last. Alt+F, Alt+E, Alt+V and Alt+H open their menus in every language, F10 the
// first. Main thread only.
class MainMenu final : public QObject {
    Q_OBJECT

public:
    using Validator = std::function<bool(const MainMenuCommand&)>;
    using Performer = std::function<void(const MainMenuCommand&)>;

    MainMenu(QMenuBar& menuBar, Validator validate, Performer perform, QObject* parent = nullptr);
    ~MainMenu() override;

    // The item of the command; none for a command the menu does not hold.
    QAction* action(const MainMenuCommand& command) const;
    QAction* quitAction() const { return m_quit; }
    EditMenu* editMenu() const { return m_editMenu; }

    // Enables each item by the validation, as when its menu opens.
    void validateItems();

private:
    struct Entry {
        MainMenuCommand command;
        QPointer<QAction> action;
    };

    void choose(const MainMenuCommand& command);

    Validator m_validate;
    Performer m_perform;
    std::vector<Entry> m_entries;
    QPointer<QAction> m_quit;
    QPointer<EditMenu> m_editMenu;
};

} // namespace qm
