/*
 * Creates the main window and its controllers, places the window, restores and saves its frame,
 * and logs its first drawing. The constructor installs the controls' hub access, builds the
 * sidebar, the detail pane and the split view in that order, then runs windowDidLoad.
 * windowDidLoad sets the default frame before a saved one may replace it, and only then lets the
 * detail pane pick its page. The frame is saved into the app state's restoration data when the
 * application is about to quit.
 */
#include "app/window/MainWindowViewController.h"

#include "app/controls/ControlsHub.h"
#include "app/controls/NamedImage.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/state/AppState.h"
#include "app/window/CustomWindow.h"
#include "app/window/MainSplitViewController.h"
#include "app/window/ProfileViewController.h"
#include "app/window/WindowGeometry.h"
#include "app/window/WindowHub.h"
#include "app/window/WindowHubAccess.h"
#include "platform/Log.h"
#include "platform/PlistValue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

namespace qm {

MainWindowViewController::MainWindowViewController(
    WindowHub& hub, DetailViewController::PageFactory customRulesPage,
    ProfileViewController::Services sidebarServices, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_window(std::make_unique<CustomWindow>(hub))
{
    // Installed before any controller is built; the destructor clears it again only after the
    // window is gone.
    ControlsHub::instance().setAccess(std::make_shared<WindowHubAccess>(hub.shared()));
    m_sidebar = new ProfileViewController(hub, std::move(sidebarServices));
    m_detailViewController = new DetailViewController(hub, std::move(customRulesPage));
    // Both panes exist before the split view, which takes over their widgets.
    m_splitViewController = new MainSplitViewController(*m_sidebar, m_detailViewController);
    m_window->setCentralWidget(m_splitViewController);
    connect(m_window.get(), &CustomWindow::resized, this,
            [this](QSize size) { windowWillResize(size); });
    m_splitViewController->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindowViewController::saveWindowState);
    windowDidLoad();
}

bool MainWindowViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Only the first paint of the split view is logged: the filter removes itself there, and the
    // event is passed on untouched.
    if (event->type() == QEvent::Paint && watched == m_splitViewController) {
        m_splitViewController->removeEventFilter(this);
        platform::generalLog().info("The main window was drawn");
    }
    return QObject::eventFilter(watched, event);
}

MainWindowViewController::~MainWindowViewController()
{
    m_window.reset();
    ControlsHub::instance().setAccess(nullptr);
}

void MainWindowViewController::windowDidLoad()
{
    m_width = kMainWindowSize.width();
    m_height = kMainWindowSize.height();
    m_window->setWindowTitle(localized("Quillmere"));
    m_window->setWindowIcon(QIcon(imageNamed(QStringLiteral("quillmere"), 2, QSize(128, 128))));
    m_window->setProperty(
        "restorationIdentifier",
        QString::fromLatin1(kRestorationIdentifier.data(), kRestorationIdentifier.size()));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, mainWindowFrame gets an empty rect.
    const QRect screenFrame = screen ? screen->geometry() : QRect();
    m_window->setGeometry(
        mainWindowFrame(screenFrame, QSize(static_cast<int>(m_width), static_cast<int>(m_height))));
    restoreWindowState();
    m_detailViewController->viewWillAppear();
}

void MainWindowViewController::restoreWindowState()
{
    const auto saved = m_hub.appState().read([](const AppStateData& data) {
        const auto* value = data.restoration.find(kRestorationIdentifier);
        const auto* bytes = value ? value->get<platform::PlistData>() : nullptr;
        return bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                  static_cast<qsizetype>(bytes->size()))
                     : QByteArray();
    });
    // A missing entry, a value that is not plist data, or bytes that restoreGeometry rejects all
    // leave the default frame from windowDidLoad in place.
    if (saved.isEmpty() || !m_window->restoreGeometry(saved)) {
        return;
    }
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append(screen->availableGeometry());
    }
    // The restored frame is passed to restoredFrame together with the available area of every
    // current screen.
    m_window->setGeometry(restoredFrame(m_window->geometry(), screens));
}

void MainWindowViewController::saveWindowState()
{
    const QByteArray geometry = m_window->saveGeometry();
    platform::PlistData bytes(geometry.begin(), geometry.end());
    auto& appState = m_hub.appState();
    appState.update([&bytes](AppStateData& data) {
        // Stored under the same identifier that restoreWindowState reads.
        data.restoration.set(kRestorationIdentifier, std::move(bytes));
    });
    appState.saveData();
}

void MainWindowViewController::showWindow()
{
    if (m_window->isMinimized()) {
        m_window->showNormal();
    } else {
        m_window->show();
    }
    m_window->raise();
    m_window->activateWindow();
    // The keyboard starts in the profile list.
    if (m_sidebar && !m_window->focusWidget()) {
        m_sidebar->tableView()->setFocus(Qt::ActiveWindowFocusReason);
    }
}

QSize MainWindowViewController::windowWillResize(QSize proposed)
{
    const auto widths = descriptionWidths(proposed.width());
    m_hub.interfaceState().setDetailDescriptionWidth(widths.detail);
    m_hub.interfaceState().setCustomRuleDescriptionWidth(widths.customRule);
    ControlsHub::instance().notifyChanged();
    // The size is returned unchanged; only the description widths derived from it are stored and
    // announced to the controls.
    return proposed;
}

} // namespace qm
