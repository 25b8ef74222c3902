/*
 * Builds the main menu bar from one static table of items and routes every choice through two
 * callbacks: the validator decides whether an item is enabled and whether a choice acts, and the
 * performer carries it out. Items are validated as their menu opens and re-enabled as it closes,
 * so shortcuts reach choose, which validates again. Quit, the Edit menu and the Alt and F10 keys
 * are added around the table's items.
 */
#include "app/delegate/MainMenu.h"

#include "app/shell/ApplicationLanguage.h"

#include <QCoreApplication>
#include <QMenu>
#include <QShortcut>
#include <map>
#include <string>

namespace qm {
namespace {

// The application menu's title is shown as is; the other three titles are localization keys.
constexpr const char* kApplication = "Quillmere";
constexpr const char* kFile = "File";
constexpr const char* kView = "View";
constexpr const char* kHelp = "Help";

// The keys that open a menu of the bar, whatever the language of its title.
struct MenuKey {
    const char* menu; // object name
    QKeyCombination key;
};
constexpr MenuKey kMenuKeys[] = {
    {"fileMenu", Qt::ALT | Qt::Key_F},
    {"editMenu", Qt::ALT | Qt::Key_E},
    {"viewMenu", Qt::ALT | Qt::Key_V},
    {"helpMenu", Qt::ALT | Qt::Key_H},
};

// Opens the menu of the bar by its key, and the first one by F10.
void addMenuKeys(QMenuBar& menuBar)
{
    QWidget* window = menuBar.window();
    // Each shortcut belongs to the window, so it works wherever focus is within it; the QPointer
    // makes a key whose menu has since been deleted do nothing.
    const auto open = [&menuBar, window](QKeySequence key, QAction* menu) {
        QObject::connect(new QShortcut(key, window), &QShortcut::activated, &menuBar,
                         [&menuBar, menu = QPointer<QAction>(menu)] {
                             if (menu) {
                                 menuBar.setActiveAction(menu);
                             }
                         });
    };
    for (const auto& entry : kMenuKeys) {
        // A menu is found by its object name; a name that no menu bears gets no key.
        if (auto* menu = menuBar.findChild<QMenu*>(QLatin1StringView(entry.menu))) {
            open(QKeySequence(entry.key), menu->menuAction());
        }
    }
    if (!menuBar.actions().isEmpty()) {
        // F10 opens whichever menu is first in the bar.
        open(QKeySequence(Qt::Key_F10), menuBar.actions().front());
    }
}

} // namespace

const std::vector<MainMenuItem>& mainMenuItems()
{
    using A = SplitViewAction;
    // Built once; the order here is the order of the items within each menu.
    static const std::vector<MainMenuItem> items{
        {kApplication, "About Quillmere", ApplicationWindow::about, ""},
        {kApplication, "Preferences…", ApplicationWindow::preferences, "Ctrl+,"},
        {kFile, "New Profile", A::newProfile, "Ctrl+N"},
        {kFile, "Duplicate Profile", A::duplicateProfile, "Ctrl+D"},
        {kFile, "Rename Profile…", A::renameProfile, "F2"},
        {kFile, "Activate Profile", A::activateProfile, ""},
        {kFile, "Import…", A::importData, "Ctrl+O"},
        {kFile, "Export…", A::exportData, "Ctrl+E"},
        {kFile, "Delete All Profiles", A::deleteAllProfiles, ""},
        {kFile, "Add Examples", A::addExamples, ""},
        {kView, "Ads and Trackers", A::showAT, "Ctrl+1"},
        {kView, "Annoyances", A::showSM, "Ctrl+2"},
        {kView, "Web Resources", A::showWR, "Ctrl+3"},
        {kView, "Custom Rules", A::showCR, "Ctrl+4"},
        {kHelp, "Frequently Asked Questions", HelpPage::faq, ""},
        {kHelp, "User Guide", HelpPage::guide, ""},
        {kHelp, "Version History", HelpPage::version, ""},
    };
    return items;
}

MainMenu::MainMenu(QMenuBar& menuBar, Validator validate, Performer perform, QObject* parent)
    : QObject(parent)
    , m_validate(std::move(validate))
    , m_perform(std::move(perform))
{
    std::map<std::string, QMenu*> menus;
    // Titles are compared by pointer below, which holds because they are always these constants.
    for (const char* title : {kApplication, kFile, kView, kHelp}) {
        QMenu* menu =
            menuBar.addMenu(title == kApplication ? QString::fromLatin1(title) : localized(title));
        // "File" gives "fileMenu", the name that addMenuKeys looks for.
        menu->setObjectName(title == kApplication
                                ? QStringLiteral("applicationMenu")
                                : QString::fromLatin1(title).toLower() + QStringLiteral("Menu"));
        connect(menu, &QMenu::aboutToShow, this, &MainMenu::validateItems);
        // Shortcuts act while the menus are closed: the choice validates.
        connect(menu, &QMenu::aboutToHide, this, [this] {
            // Enabling every item on close lets a disabled item's shortcut still fire, and choose
            // then decides.
            for (const auto& entry : m_entries) {
                entry.action->setEnabled(true);
            }
        });
        menus[title] = menu;
    }
    for (const auto& item : mainMenuItems()) {
        // Each item's menu must be one of the four titles added above.
        QAction* action = menus[item.menu]->addAction(localized(item.title));
        // An empty shortcut string gives an empty key sequence, so the item has no shortcut.
        action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { choose(command); });
        // Entries keep table order, which action searches in.
        m_entries.push_back({item.command, action});
    }
    m_editMenu = new EditMenu(menuBar, menus[kView]->menuAction(), this);
    QMenu* file = menus[kFile];
    // A separator is added only when the table put items in File.
    if (!file->isEmpty()) {
        file->addSeparator();
    }
    // Quit is outside the entries, so validation never disables it.
    m_quit = file->addAction(localized("Quit Quillmere"));
    m_quit->setShortcut(QKeySequence::Quit);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });
    // Run last so that every menu exists when the keys look it up.
    addMenuKeys(menuBar);
}

MainMenu::~MainMenu() = default;

QAction* MainMenu::action(const MainMenuCommand& command) const
{
    // Linear search; the first entry with an equal command wins.
    for (const auto& entry : m_entries) {
        if (entry.command == command) {
            return entry.action;
        }
    }
    return nullptr;
}

void MainMenu::validateItems()
{
    for (const auto& entry : m_entries) {
        entry.action->setEnabled(m_validate(entry.command));
    }
}

void MainMenu::choose(const MainMenuCommand& command)
{
    // Validated again because a shortcut can act on an item whose state has changed since its menu
    // last closed.
    if (m_validate(command)) {
        m_perform(command);
    }
}

} // namespace qm
