// The main application Quillmere.

#include "app/ProcessAppServices.h"
#include "app/controls/ControlAccessibility.h"
#include "app/delegate/AppDelegate.h"
#include "app/delegate/LaunchMessage.h"
#include "app/delegate/LoggedReviewPrompt.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/shell/Appearance.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/GraphicalDisplay.h"
#include "app/shell/MainQueueExecutor.h"
#include "app/shell/QtAlertPresenter.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/TerminationSignals.h"
#include "app/window/CustomWindow.h"
#include "app/window/MainWindowViewController.h"
#include "model/Generator.h"
#include "platform/ApplicationNotifications.h"
#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/ProcessExit.h"
#include "platform/ProcessMemory.h"
#include "platform/URLOpener.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

namespace {

// Makes the home private, what is in it included; a refused home is told.
bool homeIsPrivate()
{
    const auto refusal = platform::makeHomePrivate();
    if (!refusal) {
        return true;
    }
    platform::generalLog().error("The home is refused: " + refusal->reason);
    std::fprintf(stderr,
                 "Quillmere: cannot keep its data in %s: %s. Quillmere uses only folders "
                 "of your own that no other user can change.\n",
                 platform::dataRoot().c_str(), refusal->reason.c_str());
    return false;
}

// Nothing when this program is the home's first; else the exit status of a
// launch that handed its message to the running one, or could not.
std::optional<int> claimHome(qm::SingleInstance& instance,
                             const platform::SingleInstanceMessage& launch)
{
    switch (instance.claim(launch)) {
    case qm::SingleInstance::Role::delivered:
        return EXIT_SUCCESS;
    case qm::SingleInstance::Role::tooLong:
        std::fprintf(stderr, "Quillmere: the %s is too long to hand to the running Quillmere.\n",
                     launch.kind == platform::SingleInstanceMessage::Kind::url ? "URL"
                                                                               : "file's path");
        return EXIT_FAILURE;
    case qm::SingleInstance::Role::failed:
        std::fprintf(stderr, "Quillmere: another Quillmere runs but does not answer.\n");
        return EXIT_FAILURE;
    case qm::SingleInstance::Role::cannotListen:
        std::fprintf(stderr, "Quillmere: %s.\n", instance.listenFailure().c_str());
        return EXIT_FAILURE;
    case qm::SingleInstance::Role::first:
        break;
    }
    return std::nullopt;
}

// Each activation of the application becomes "applicationDidBecomeActive".
void postActivations(const QApplication& application)
{
    QObject::connect(&application, &QGuiApplication::applicationStateChanged,
                     [](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             platform::defaultCenter().post(
                                 std::string(platform::kApplicationDidBecomeActiveNotification));
                         }
                     });
}

// Runs `work` once, on the turn of the event loop after the first paint of
// `widget`, or after kLongestWait when no paint comes (a window that starts
// hidden behind others may never be drawn).
class AfterFirstPaint final : public QObject {
public:
    static constexpr int kLongestWaitMilliseconds = 1000;

    AfterFirstPaint(QWidget& widget, std::function<void()> work)
        : m_widget(widget)
        , m_work(std::move(work))
    {
        m_widget.installEventFilter(this);
        QTimer::singleShot(kLongestWaitMilliseconds, this, [this] { run(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == &m_widget) {
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        if (m_work) {
            m_widget.removeEventFilter(this);
            std::exchange(m_work, nullptr)();
        }
    }

    QWidget& m_widget;
    std::function<void()> m_work;
};

} // namespace

int main(int argc, char** argv)
{
    // Qt aborts when it can open no display: say so, as the browser window does.
    if (const auto unopened = qm::unopenableDisplays(argc, argv)) {
        std::fprintf(stderr,
                     "Quillmere: cannot open %s; Quillmere needs a graphical display (set "
                     "DISPLAY, or run it under xvfb-run).\n",
                     unopened->c_str());
        return EXIT_FAILURE;
    }
    platform::setUpHeapForBursts();
    platform::ignoreFileSizeLimitSignal();
    QApplication application(argc, argv);
    // Before a reader can ask for the application.
    qm::installControlAccessibility();
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setDesktopFileName(QStringLiteral("quillmere"));
    qm::Generator::setUpDigest();
    platform::Bundle::setIdentifier(platform::Bundle::kMainIdentifier);

    // Before anything opens the state or a store: a home that is the user's
    // alone, and one program on it.
    if (!homeIsPrivate()) {
        return EXIT_FAILURE;
    }
    const auto launch = qm::launchMessage(QApplication::arguments().mid(1), QDir::currentPath());
    qm::SingleInstance instance;
    if (const auto handedOver = claimHome(instance, launch)) {
        return *handedOver;
    }

    std::optional<qm::MainQueueExecutor> executor(std::in_place);
    const qm::Appearance appearance;
    const qm::ApplicationLanguage language;
    const qm::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &qm::TerminationSignals::terminationRequested,
                     &application, &QCoreApplication::quit);
    const auto alerts = std::make_shared<qm::QtAlertPresenter>();

    qm::AppDelegate delegate({
        [alerts] {
            return qm::AppController::sharedInstance(
                       qm::processAppServices(),
                       {alerts, std::make_shared<platform::WorkspaceURLOpener>(),
                        std::make_shared<qm::LoggedReviewPrompt>()})
                .shared_from_this();
        },
        [] { return qm::QtNetworkReachability::makeDefault(); },
    });
    delegate.applicationWillFinishLaunching();

    qm::MainWindowViewController window(
        delegate.windowHub(),
        [&hub = delegate.appController(), interfaceState = delegate.interfaceState()] {
            return qm::makeCustomRulesPage(hub, interfaceState);
        });
    alerts->setMainWindow(window.window());
    delegate.setWindowController(&window);
    QObject::connect(&instance, &qm::SingleInstance::messageReceived, &delegate,
                     &qm::AppDelegate::receiveInstanceMessage);
    postActivations(application);
    // What the first paint does not need waits for it: the search store's
    // integrity check, the network's reachability and the launch's message.
    const AfterFirstPaint afterFirstPaint(*window.window()->centralWidget(), [&delegate, &launch] {
        delegate.appController().checkStoresAfterLaunch();
        delegate.applicationDidFinishLaunching();
        delegate.openLaunchMessage(launch);
    });
    window.showWindow();

    const int status = QApplication::exec();

    // From here on nothing may hold the quit up: alerts are only logged, and
    // the main queue is pumped by the quit itself.
    alerts->closeForQuit();
    executor.reset();
    delegate.applicationWillTerminate();
    instance.close();
    // Whatever still runs (a job left after its time, a toolbar change being
    // taken over) ends with the process; the next start takes it up again.
    platform::endProcess(status);
}
