#include "app/controls/ControlAnimations.h"
#include "app/shell/Appearance.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainQueueExecutor.h"
#include "model/Generator.h"
#include "tools/screenshots/BrowserWindowPicture.h"
#include "tools/screenshots/Screens.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

// Draws every screen in each variant (light, dark, Arabic right to left) into
// <output>/<screen>-<variant>.png, with the points tests sample in
// <output>/<screen>-<variant>.probes.tsv; with --window also the browser
// window with the toolbar popover open and the browser's settings window of
// the content blocker (the bundle's helper programs must be built). Run under a display (xvfb-run).
// With --grab-screen FILE it only takes a picture of the whole display (a running program, as a
// person sees it) into FILE.
namespace {

struct Variant {
    const char* name;
    const char* appearance;
    const char* language;
};

constexpr Variant kVariants[] = {
    {"light", "light", "en"},
    {"dark", "dark", "en"},
    {"ar", "light", "ar"},
};

// Lets the window appear and settle before it is drawn.
void settle(QWidget& widget)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000 &&
           !(widget.windowHandle() && widget.windowHandle()->isExposed())) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    timer.restart();
    while (timer.elapsed() < 150) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool drawScreen(const qm::screenshots::Screen& screen, const Variant& variant, const QDir& output)
{
    qm::screenshots::ProbeRecorder probes;
    const auto view = screen.make(probes);
    QWidget* widget = view.widget;
    widget->show();
    settle(*widget);
    const QPixmap picture = widget->grab();
    const QString base =
        output.filePath(screen.name + QLatin1Char('-') + QString::fromLatin1(variant.name));
    if (!picture.save(base + QStringLiteral(".png"))) {
        std::fprintf(stderr, "qm-screenshots: cannot write %s.png\n", qPrintable(base));
        return false;
    }
    const QString table = probes.table(*widget, picture.devicePixelRatio());
    if (!writeFile(base + QStringLiteral(".probes.tsv"), table.toUtf8())) {
        std::fprintf(stderr, "qm-screenshots: cannot write %s.probes.tsv\n", qPrintable(base));
        return false;
    }
    std::printf("%s.png\n", qPrintable(base));
    return true;
}

} // namespace

// The whole display as it is now.
int grabScreen(int argc, char** argv, const QString& path)
{
    QApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(path)) {
        std::fprintf(stderr, "qm-screenshots: cannot grab the display into %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    // Options are read before the application exists: the scale must be set
    // first.
    QString outputPath = QStringLiteral("build/screenshots");
    QString scale = QStringLiteral("2");
    bool browserWindow = false;
    for (int index = 1; index < argc; ++index) {
        const QString option = QString::fromLocal8Bit(argv[index]);
        if (option == QStringLiteral("--window")) {
            browserWindow = true;
        } else if (index + 1 < argc && option == QStringLiteral("--output")) {
            outputPath = QString::fromLocal8Bit(argv[++index]);
        } else if (index + 1 < argc && option == QStringLiteral("--scale")) {
            scale = QString::fromLocal8Bit(argv[++index]);
        } else if (index + 1 < argc && option == QStringLiteral("--grab-screen")) {
            return grabScreen(argc, argv, QString::fromLocal8Bit(argv[++index]));
        }
    }
    qputenv("QT_SCALE_FACTOR", scale.toLatin1());
    // The window's hub keeps its state and stores here, never in the user's home.
    const QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "qm-screenshots: cannot make a temporary home\n");
        return 1;
    }
    qputenv("QUILLMERE_HOME", home.path().toLocal8Bit());
    QApplication application(argc, argv);
    qm::Generator::setUpDigest();
    const QDir output(outputPath);
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "qm-screenshots: cannot create %s\n", qPrintable(outputPath));
        return 1;
    }
    const qm::MainQueueExecutor executor;
    qm::setControlAnimationsEnabled(false);

    bool drawn = true;
    for (const auto& variant : kVariants) {
        setenv("QUILLMERE_APPEARANCE", variant.appearance, 1);
        setenv("QUILLMERE_LANGUAGE", variant.language, 1);
        const qm::Appearance appearance;
        const qm::ApplicationLanguage language;
        for (const auto& screen : qm::screenshots::screens()) {
            drawn = drawScreen(screen, variant, output) && drawn;
        }
        if (browserWindow) {
            const QString name = QString::fromLatin1(variant.name);
            const bool dark = QByteArray(variant.appearance) == "dark";
            drawn = qm::screenshots::drawBrowserWindowPicture(name, dark, output) && drawn;
            drawn = qm::screenshots::drawBlockerSettingsPicture(name, dark, output) && drawn;
        }
    }
    return drawn ? 0 : 1;
}
