#include "app/controls/ControlAnimations.h"
#include "app/shell/Appearance.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainQueueExecutor.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <QApplication>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Qt's own allocations that live until the process ends, by library.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QM_QT_LEAK_SUPPRESSIONS;
}

#if defined(__SANITIZE_THREAD__)
// What Qt's own threads do inside the libraries ThreadSanitizer cannot see
// into. QProcess starts its children with a vfork-like clone that ThreadSanitizer
// takes for a fork of this process, after which it would refuse new threads.
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" QM_QT_RACE_SUPPRESSIONS ":die_after_fork=0";
}
#endif

namespace {

void setDefault(const char* name, const char* value)
{
    setenv(name, value, 0);
}

} // namespace

// The main of the interface tests: a temporary home, cloud and runtime folder, the
// offscreen platform, no session bus, the application with the main queue on
// its event loop, the appearance and the language from QUILLMERE_APPEARANCE
// and QUILLMERE_LANGUAGE (light and English unless set), animations off.
int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    qmtest::ScopedHome home;
    const qmtest::TempDir cloud;
    const qmtest::ScopedEnvironment cloudVariable("QUILLMERE_CLOUD_DIR", cloud.path().string());
    const qmtest::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setDefault("QUILLMERE_APPEARANCE", "light");
    setDefault("QUILLMERE_LANGUAGE", "en");

    QApplication application(argc, argv);
    const qm::MainQueueExecutor executor;
    const qm::Appearance appearance;
    const qm::ApplicationLanguage language;
    qm::setControlAnimationsEnabled(false);
    return RUN_ALL_TESTS();
}
