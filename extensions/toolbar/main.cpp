// BrowserToolbarItem: the toolbar extension the browser window starts for its
// button; its popover is a window of its own, on a Qt event loop.

#include "app/controls/ControlAccessibility.h"
#include "app/shell/Appearance.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainQueueExecutor.h"
#include "extensions/toolbar/SafariExtensionHandler.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/ProcessMemory.h"
#include "platform/safari/SafariExtensionRuntime.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // It writes rule lists when a blocker is switched here.
    platform::setUpHeapForBursts();
    // Its own container, so its settings are not the main application's.
    platform::Bundle::setIdentifier(platform::Bundle::kToolbarIdentifier);
    if (!platform::requireBrowserWindow()) {
        return 1;
    }
    QApplication application(argc, argv);
    // Before a reader can ask for the application.
    qm::installControlAccessibility();
    // A screen reader names the application after the program.
    QApplication::setApplicationName(QStringLiteral("BrowserToolbarItem"));
    // The popover closes often; the extension ends only with the window.
    QApplication::setQuitOnLastWindowClosed(false);
    const qm::MainQueueExecutor executor;
    const qm::Appearance appearance;
    const qm::ApplicationLanguage language;
    return platform::safariExtensionMain(
        [] { return std::make_unique<qm::SafariExtensionHandler>(); },
        {[] { QApplication::exec(); },
         [] { platform::mainQueue().async([] { QApplication::quit(); }); }});
}
