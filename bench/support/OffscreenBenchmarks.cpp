/*
 * Prepares the environment and the Qt objects the benchmarks rely on, then hands argv to Google
 * Benchmark; waitFor runs the Qt event loop, checking a condition every millisecond, so queued
 * work can advance while a benchmark waits.
 */
#include "OffscreenBenchmarks.h"

#include "BenchmarkHome.h"
#include "app/controls/ControlAnimations.h"
#include "app/shell/Appearance.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainQueueExecutor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>

#include <benchmark/benchmark.h>

namespace qmbench {

int runOffscreenBenchmarks(int argc, char** argv, const std::function<void()>& tearDown)
{
    // The home and its environment variables are set before the application and its services are
    // constructed.
    ensureBenchmarkHome();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLMERE_APPEARANCE", "light", 1);
    setenv("QUILLMERE_LANGUAGE", "en", 1);
    // QT_QPA_PLATFORM must be set before this, since Qt chooses the platform plugin when
    // QApplication is constructed.
    QApplication application(argc, argv);
    const qm::MainQueueExecutor executor;
    const qm::Appearance appearance;
    const qm::ApplicationLanguage language;
    qm::setControlAnimationsEnabled(false);

    // Initialize removes the flags it recognises from argc and argv; anything left over is
    // reported and ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tearDown();
    return 0;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    if (condition()) {
        return true;
    }
    // The loop sleeps between events as the program's does; a spinning wait
    // would take a core from the work it waits for.
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || timer.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    check.start();
    loop.exec();
    // The condition is checked once more after the loop, so a timeout returns false unless it held
    // at that last moment.
    return condition();
}

} // namespace qmbench
