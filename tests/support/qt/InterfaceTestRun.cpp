#include "support/qt/InterfaceTestRun.h"

#include "app/controls/ControlAnimations.h"
#include "app/shell/Appearance.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainQueueExecutor.h"
#include "platform/Sanitizers.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/TestRun.h"

#include <QApplication>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Qt's own allocations that live until the process ends, by library.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtime calls it by name
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QM_QT_LEAK_SUPPRESSIONS;
}

#if defined(QM_THREAD_SANITIZER)
// What Qt's own threads do inside the libraries ThreadSanitizer cannot see
// into. QProcess starts its children with a vfork-like clone that ThreadSanitizer
// takes for a fork of this process, after which it would refuse new threads.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtime calls it by name
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" QM_QT_RACE_SUPPRESSIONS ":die_after_fork=0";
}
#endif

namespace qmtest {

int runInterfaceTests(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    ScopedHome home;
    const TempDir cloud;
    const ScopedEnvironment cloudVariable("QUILLMERE_CLOUD_DIR", cloud.path().string());
    const TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    setenv("QUILLMERE_APPEARANCE", "light", 0);
    setenv("QUILLMERE_LANGUAGE", "en", 0);

    QApplication application(argc, argv);
    const qm::MainQueueExecutor executor;
    const qm::Appearance appearance;
    const qm::ApplicationLanguage language;
    qm::setControlAnimationsEnabled(false);
    return runAllTests();
}

} // namespace qmtest
