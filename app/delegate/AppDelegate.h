#pragma once

#include "app/core/AppController.h"
#include "app/core/URLCommandHandler.h"
#include "app/delegate/MainMenu.h"
#include "app/delegate/MenuValidation.h"
#include "app/delegate/QuitDrain.h"
#include "app/shell/NetworkReachability.h"
#include "app/state/InterfaceState.h"
#include "app/window/AboutWindow.h"
#include "app/window/AppControllerWindowHub.h"
#include "app/window/MainWindowViewController.h"
#include "app/window/PreferenceTabViewController.h"
#include "platform/PlistValue.h"
#include "platform/SingleInstanceMessage.h"
#include "platform/Workspace.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace qm {

// The program's application delegate: it makes the hub before launching
// finishes, registers for pushes and takes the application's URLs; once
// launching has finished it follows the network's reachability. It answers
// reopens, opened files, pushes and the single instance's messages,
// validates the main menu and carries out its commands, and at the quit
// lets the queued rule jobs finish before the hub saves the state.
// Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // How the delegate reaches its hub and the network; the program's are the
    // process's hub and Qt's network information.
    struct Parts {
        std::function<std::shared_ptr<AppController>()> makeHub;
        std::function<std::unique_ptr<NetworkReachability>()> makeReachability;
        platform::Workspace* workspace = &platform::Workspace::sharedWorkspace();
        // How long a quit lets the queued rule jobs finish.
        double quitJobSeconds = kQuitJobSeconds;
        // The windows' busy flags and widths, shared by the main window and the editor.
        std::shared_ptr<InterfaceState> interfaceState = std::make_shared<InterfaceState>();
    };

    explicit AppDelegate(Parts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    AppController& appController() const { return *m_appController; }
    // The hub as the main window and the preferences reach it.
    AppControllerWindowHub& windowHub() const { return *m_windowHub; }
    const std::shared_ptr<InterfaceState>& interfaceState() const { return m_parts.interfaceState; }
    NetworkReachability* internetReach() const { return m_internetReach.get(); }
    MainMenu* mainMenu() const { return m_mainMenu; }

    // The hub (and its start-up), push registration, the URL handler.
    void applicationWillFinishLaunching();
    // The main window, once made: its menu bar gets the main menu.
    void setWindowController(MainWindowViewController* windowController);
    // Reachability monitoring and the first "networkChanged".
    void applicationDidFinishLaunching();
    // Lets the queued rule jobs finish, then saves the state; whether the jobs
    // all finished. The main queue must be the pumpable one again.
    bool applicationWillTerminate();

    // Brings the main window back when none is visible; always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Nothing but true.
    bool applicationOpenFile(const QString& path);
    // "openFile" with the first file; the others are ignored.
    void applicationOpenFiles(const QStringList& paths);
    // The token as hex digits into the state, saved only when it changed.
    void didRegisterForRemoteNotifications(std::span<const std::uint8_t> deviceToken);
    void didReceiveRemoteNotification(const platform::PlistDictionary& payload);
    // The get-URL event.
    void handleURLEvent(const std::string& url);
    // A launch's request: this process's own at start, or a later launch's
    // through the single instance (which also brings the window forward).
    void openLaunchMessage(const platform::SingleInstanceMessage& message);
    void receiveInstanceMessage(const platform::SingleInstanceMessage& message);

    // Reads the monitor: unreachable clears the hub's internet connection,
    // reachable sets it, anything else leaves it; then "networkChanged".
    void updateNetworkStatus();

    MenuState menuState() const;
    bool validateMenuItem(const MainMenuCommand& command) const;
    // The command, when validation allows it now.
    void performMenuCommand(const MainMenuCommand& command);
    // The main menu's commands: each sends its action to the main window's
    // split view.
    void newProfileMainMenuAction();
    void duplicateProfileMainMenuAction();
    void renameProfileMainMenuAction();
    void activateProfileMainMenuAction();
    void importMainMenuAction();
    void exportMainMenuAction();
    void deletaAllProfilesMainMenuAction();
    void addExamplesMainMenuAction();
    void showATViewMainMenuAction();
    void showSMViewMainMenuAction();
    void showWRViewMainMenuAction();
    void showCRViewMainMenuAction();
    // The Help menu's pages of the support site.
    void showHelpFAQMainMenuAction();
    void showHelpGuideMenuAction();
    void showHelpVersionMenuAction();

    // The About or the preferences window, made once and brought to the front.
    void showApplicationWindow(ApplicationWindow window);
    AboutWindow* aboutWindow() const { return m_aboutWindow; }
    PreferenceTabViewController* preferencesWindow() const { return m_preferencesWindow; }

private:
    void registerForRemoteNotifications();
    void sendAction(void (MainSplitViewController::*action)());
    void openHelpPage(HelpPage page);
    void bringWindowForward();

    Parts m_parts;
    std::shared_ptr<AppController> m_appController;
    std::shared_ptr<AppControllerWindowHub> m_windowHub;
    std::unique_ptr<NetworkReachability> m_internetReach;
    std::shared_ptr<URLCommandHandler> m_urlCommandHandler;
    QPointer<MainWindowViewController> m_windowController;
    QPointer<MainMenu> m_mainMenu;
    QPointer<AboutWindow> m_aboutWindow;
    QPointer<PreferenceTabViewController> m_preferencesWindow;
};

} // namespace qm
