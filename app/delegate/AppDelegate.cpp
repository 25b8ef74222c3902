/*
 * Drives the application's life cycle around a hub made at launch. Launch builds the hub, the
 * window-facing hub, the push callbacks and the URL command handler in that order, since all but
 * the first use the hub; finishing launch starts reachability monitoring. Tokens and pushes that
 * may arrive on other threads are moved to the main queue behind a guarded pointer. Menu commands
 * pass validation against a snapshot of hub and interface state, then either open an application
 * window or dispatch through a table of member-function pointers to the main window's split view.
 * Quitting stops sync passes, drains rule jobs, then cleans up.
 */
#include "app/delegate/AppDelegate.h"

#include "app/core/AppControllerToolbarChanges.h"
#include "app/core/AppNotifications.h"
#include "app/core/SyncService.h"
#include "app/delegate/MainMenu.h"
#include "app/delegate/QuitDrain.h"
#include "app/state/AppState.h"
#include "app/window/AboutWindow.h"
#include "app/window/CustomWindow.h"
#include "app/window/MainSplitViewController.h"
#include "app/window/MainWindowViewController.h"
#include "app/window/PreferenceTabViewController.h"
#include "app/window/WindowNotifications.h"
#include "model/BlockerProfile.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/HexText.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <utility>

namespace qm {
namespace {

using MenuAction = void (AppDelegate::*)();

// The delegate's action of each main-menu command but the windows'.
constexpr std::array<std::pair<MainMenuCommand, MenuAction>, 15> kMainMenuActions{{
    {SplitViewAction::newProfile, &AppDelegate::newProfileMainMenuAction},
    {SplitViewAction::duplicateProfile, &AppDelegate::duplicateProfileMainMenuAction},
    {SplitViewAction::renameProfile, &AppDelegate::renameProfileMainMenuAction},
    {SplitViewAction::activateProfile, &AppDelegate::activateProfileMainMenuAction},
    {SplitViewAction::importData, &AppDelegate::importMainMenuAction},
    {SplitViewAction::exportData, &AppDelegate::exportMainMenuAction},
    {SplitViewAction::deleteAllProfiles, &AppDelegate::deletaAllProfilesMainMenuAction},
    {SplitViewAction::addExamples, &AppDelegate::addExamplesMainMenuAction},
    {SplitViewAction::showAT, &AppDelegate::showATViewMainMenuAction},
    {SplitViewAction::showSM, &AppDelegate::showSMViewMainMenuAction},
    {SplitViewAction::showWR, &AppDelegate::showWRViewMainMenuAction},
    {SplitViewAction::showCR, &AppDelegate::showCRViewMainMenuAction},
    {HelpPage::faq, &AppDelegate::showHelpFAQMainMenuAction},
    {HelpPage::guide, &AppDelegate::showHelpGuideMenuAction},
    {HelpPage::version, &AppDelegate::showHelpVersionMenuAction},
}};

} // namespace

AppDelegate::AppDelegate(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
}

AppDelegate::~AppDelegate()
{
    // Each handler is cleared only when launch set it, so the workspace and the cloud controller
    // keep no callback made by this delegate.
    if (m_urlCommandHandler) {
        m_parts.workspace->setURLHandler({});
    }
    if (m_appController) {
        m_appController->cloudController().setRemoteNotificationCallbacks({});
    }
}

void AppDelegate::applicationWillFinishLaunching()
{
    // Every later step reads m_appController, so the hub must exist first.
    m_appController = m_parts.makeHub();
    m_windowHub = AppControllerWindowHub::make(m_appController, m_parts.interfaceState);
    registerForRemoteNotifications();
    // The workspace's callback holds the shared handler, not the delegate.
    m_urlCommandHandler = std::make_shared<URLCommandHandler>(
        std::make_shared<AppControllerToolbarChanges>(m_appController), this);
    m_parts.workspace->setURLHandler(
        [handler = m_urlCommandHandler](const std::string& url) { handler->handleURLEvent(url); });
}

void AppDelegate::registerForRemoteNotifications()
{
    // The service may report on threads of its own.
    const QPointer<AppDelegate> self(this);
    auto& sync = m_appController->cloudController();
    sync.setRemoteNotificationCallbacks({
        [self](std::vector<std::uint8_t> deviceToken) {
            // The guarded pointer turns a callback that lands after the delegate is gone into a
            // no-op.
            platform::mainQueue().async([self, deviceToken = std::move(deviceToken)] {
                if (self) {
                    self->didRegisterForRemoteNotifications(deviceToken);
                }
            });
        },
        [self](platform::PlistDictionary payload) {
            platform::mainQueue().async([self, payload = std::move(payload)] {
                if (self) {
                    self->didReceiveRemoteNotification(payload);
                }
            });
        },
    });
    // Registration is asked for only after both callbacks are installed, so an immediate report is
    // not lost.
    sync.changeNotificationRegistration(true);
}

void AppDelegate::setWindowController(MainWindowViewController* windowController)
{
    m_windowController = windowController;
    // The menu is parented to the delegate, which its lambdas capture as this, so they cannot
    // outlive it.
    m_mainMenu = new MainMenu(
        *windowController->window()->menuBar(),
        [this](const MainMenuCommand& command) { return validateMenuItem(command); },
        [this](const MainMenuCommand& command) { performMenuCommand(command); }, this);
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_internetReach = m_parts.makeReachability();
    connect(m_internetReach.get(), &NetworkReachability::reachabilityChanged, this,
            &AppDelegate::updateNetworkStatus);
    // One read at start publishes the current status without waiting for a change.
    updateNetworkStatus();
}

bool AppDelegate::applicationWillTerminate()
{
    // A pass would go on changing the stores and asking for rule jobs.
    m_appController->cloudController().stopPasses();
    // Cleanup runs whether or not the jobs finished within quitJobSeconds; the result only reports
    // it.
    const bool finished = finishRuleJobs(m_appController->ruleController(), m_parts.quitJobSeconds);
    m_appController->performCleanup();
    return finished;
}

void AppDelegate::updateNetworkStatus()
{
    switch (m_internetReach->currentReachabilityStatus()) {
    case NetworkReachability::kNotReachable:
        m_appController->setInternetConnection(false);
        break;
    case NetworkReachability::kReachable:
        m_appController->setInternetConnection(true);
        break;
    // An undetermined status keeps the hub's previous value, which is still posted.
    default:
        break;
    }
    // The posted connection is read back from the hub, not taken from the switch.
    platform::defaultCenter().post(std::string(notifications::kNetworkChanged), this,
                                   {{"connection", m_appController->internetConnection()}});
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows && m_windowController) {
        m_windowController->showWindow();
    }
    return true;
}

bool AppDelegate::applicationOpenFile(const QString&)
{
    return true;
}

void AppDelegate::applicationOpenFiles(const QStringList& paths)
{
    if (paths.isEmpty()) {
        return;
    }
    const QString url = QUrl::fromLocalFile(paths.front()).toString();
    platform::defaultCenter().post(std::string(notifications::kOpenFile), this,
                                   {{"url", url.toStdString()}});
}

void AppDelegate::didRegisterForRemoteNotifications(std::span<const std::uint8_t> deviceToken)
{
    // Every byte of the token, whatever its length.
    const auto text = platform::ck::hexFromBytes(deviceToken);
    auto& appState = m_appController->appState();
    // The update reports a change only when the hex text differs from the stored token, so an
    // unchanged token is never written again.
    const bool changed = appState.update([&text](AppStateData& data) {
        if (data.deviceToken == text) {
            return false;
        }
        data.deviceToken = text;
        return true;
    });
    if (changed) {
        appState.saveData();
    }
}

void AppDelegate::didReceiveRemoteNotification(const platform::PlistDictionary& payload)
{
    // Pushes are dropped unless the cloud status check passes.
    if (m_appController->appState().checkCloudStatus()) {
        m_appController->processRemoteNotification(payload);
    }
}

void AppDelegate::handleURLEvent(const std::string& url)
{
    m_urlCommandHandler->handleURLEvent(url);
}

void AppDelegate::openLaunchMessage(const platform::SingleInstanceMessage& message)
{
    using Kind = platform::SingleInstanceMessage::Kind;
    switch (message.kind) {
    case Kind::url:
        // URLs are handed back to the workspace rather than straight to the command handler.
        m_parts.workspace->deliverURL(message.text);
        break;
    case Kind::file:
        // A file is treated as a one-path open request.
        applicationOpenFiles({QString::fromStdString(message.text)});
        break;
    // Reopen does nothing here; receiveInstanceMessage handles it itself.
    case Kind::reopen:
        break;
    }
}

void AppDelegate::receiveInstanceMessage(const platform::SingleInstanceMessage& message)
{
    if (message.kind == platform::SingleInstanceMessage::Kind::reopen) {
        const auto* window = m_windowController ? m_windowController->window() : nullptr;
        // A minimized or hidden window counts as not visible, so the window is shown again.
        applicationShouldHandleReopen(window && window->isVisible() && !window->isMinimized());
    } else {
        openLaunchMessage(message);
    }
    // Every message, including a reopen with a visible window, ends with the window brought
    // forward.
    bringWindowForward();
}

void AppDelegate::bringWindowForward()
{
    if (m_windowController) {
        m_windowController->showWindow();
        platform::generalLog().debug("The main window was brought forward");
    }
}

// A snapshot taken each time a menu item is validated, combining the interface's flags with the
// hub's reload state and profile IDs.
MenuState AppDelegate::menuState() const
{
    // With no selected profile the ID is empty, and both comparisons are made against that empty
    // ID.
    const auto selected = m_appController->selectedProfile();
    const auto selectedID = selected ? selected->blockerProfileID() : std::nullopt;
    return {
        .appActive = m_parts.interfaceState->appActive(),
        .renameProfile = m_parts.interfaceState->renameProfile(),
        .reloading = m_appController->ruleController().reloading(),
        .selectedIsDefault = selectedID == BlockerProfile::kDefaultProfileID,
        .selectedIsActive = selectedID == m_appController->sharedData().activeProfileID(),
    };
}

bool AppDelegate::validateMenuItem(const MainMenuCommand& command) const
{
    return qm::validateMenuItem(command, menuState());
}

void AppDelegate::performMenuCommand(const MainMenuCommand& command)
{
    // Validation is repeated at perform time, so a command whose state changed since the menu was
    // drawn does nothing.
    if (!validateMenuItem(command)) {
        return;
    }
    // Window commands never reach the action table; they open the About or the preferences window.
    if (const auto* window = std::get_if<ApplicationWindow>(&command)) {
        showApplicationWindow(*window);
        return;
    }
    // The table is searched by its command half; a command with no entry is ignored.
    const auto entry = std::ranges::find(kMainMenuActions, command,
                                         &std::pair<MainMenuCommand, MenuAction>::first);
    if (entry != kMainMenuActions.end()) {
        (this->*entry->second)();
    }
}

// Without a main window the action is dropped.
void AppDelegate::sendAction(void (MainSplitViewController::*action)())
{
    // The split view is the receiver of these actions in the main window.
    if (m_windowController) {
        (m_windowController->splitViewController()->*action)();
    }
}

// This and the following split-view actions each forward one action through sendAction, so all
// share its no-window case.
void AppDelegate::newProfileMainMenuAction()
{
    sendAction(&MainSplitViewController::newProfileAction);
}

void AppDelegate::duplicateProfileMainMenuAction()
{
    sendAction(&MainSplitViewController::duplicateProfileAction);
}

void AppDelegate::renameProfileMainMenuAction()
{
    sendAction(&MainSplitViewController::renameProfileAction);
}

void AppDelegate::activateProfileMainMenuAction()
{
    sendAction(&MainSplitViewController::activateProfileAction);
}

void AppDelegate::importMainMenuAction()
{
    sendAction(&MainSplitViewController::importAction);
}

void AppDelegate::exportMainMenuAction()
{
    sendAction(&MainSplitViewController::exportAction);
}

void AppDelegate::deletaAllProfilesMainMenuAction()
{
    sendAction(&MainSplitViewController::deleteAllProfilesAction);
}

void AppDelegate::addExamplesMainMenuAction()
{
    sendAction(&MainSplitViewController::addExamplesAction);
}

void AppDelegate::showATViewMainMenuAction()
{
    sendAction(&MainSplitViewController::showATAction);
}

void AppDelegate::showSMViewMainMenuAction()
{
    sendAction(&MainSplitViewController::showSMAction);
}

void AppDelegate::showWRViewMainMenuAction()
{
    sendAction(&MainSplitViewController::showWRAction);
}

void AppDelegate::showCRViewMainMenuAction()
{
    sendAction(&MainSplitViewController::showCRAction);
}

void AppDelegate::openHelpPage(HelpPage page)
{
    // The help URL is the support site's address with the page's path appended, opened through the
    // hub's alerts.
    m_appController->alerts().openURL(std::string(kSupportSite) + std::string(helpPagePath(page)));
}

void AppDelegate::showHelpFAQMainMenuAction()
{
    openHelpPage(HelpPage::faq);
}

void AppDelegate::showHelpGuideMenuAction()
{
    openHelpPage(HelpPage::guide);
}

void AppDelegate::showHelpVersionMenuAction()
{
    openHelpPage(HelpPage::version);
}

void AppDelegate::showApplicationWindow(ApplicationWindow window)
{
    // Windows are parented to the main window when there is one; otherwise they are top-level.
    QWidget* parent = m_windowController ? m_windowController->window() : nullptr;
    if (window == ApplicationWindow::about) {
        // The guarded pointer resets when the window is deleted, so a destroyed window is made
        // anew on the next request.
        if (!m_aboutWindow) {
            m_aboutWindow = new AboutWindow(*m_windowHub, parent);
        }
        m_aboutWindow->showWindow();
        return;
    }
    // Every command other than about opens the preferences window.
    if (!m_preferencesWindow) {
        m_preferencesWindow = new PreferenceTabViewController(*m_windowHub, parent);
    }
    m_preferencesWindow->showWindow();
}

} // namespace qm
