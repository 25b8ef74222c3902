#include "platform/Subprocess.h"
#include "support/TempDir.h"
#include "support/qt/InterfaceTestRun.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <sys/types.h>

namespace {

// Names the tests' bus to the child test processes they start.
constexpr const char* kParentBus = "QM_TESTS_ACCESSIBILITY_BUS";

// A session bus of the tests' own with the accessibility bus started on it,
// so that Qt's bridge to the screen readers is active; ended with the tests.
// A child test process joins its parent's, so that a reader there hears it.
class AccessibilityBus {
public:
    AccessibilityBus()
    {
        if (const char* parentBus = std::getenv(kParentBus)) {
            setenv("DBUS_SESSION_BUS_ADDRESS", parentBus, 1);
            m_ready = true;
            return;
        }
        const auto daemon = platform::runSubprocess(
            {"/usr/bin/dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1",
             "--address=unix:dir=" + m_folder.path().string()},
            {.timeout = std::chrono::seconds(20)});
        std::istringstream lines(daemon.output);
        std::string address;
        pid_t pid = 0;
        if (!daemon.succeeded() || !std::getline(lines, address) || !(lines >> pid)) {
            return;
        }
        m_daemon = pid;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv(kParentBus, address.c_str(), 1);
        // Asking for its address starts the accessibility bus.
        m_ready = platform::runSubprocess({"/usr/bin/dbus-send", "--session", "--print-reply",
                                           "--dest=org.a11y.Bus", "/org/a11y/bus",
                                           "org.a11y.Bus.GetAddress"},
                                          {.timeout = std::chrono::seconds(20)})
                      .succeeded();
    }

    ~AccessibilityBus()
    {
        if (m_daemon) {
            ::kill(*m_daemon, SIGTERM);
        }
    }

    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool ready() const { return m_ready; }

private:
    qmtest::TempDir m_folder;
    std::optional<pid_t> m_daemon;
    bool m_ready = false;
};

} // namespace

// The main of the accessibility tests: the X platform (under xvfb-run) with
// Qt's bridge to the screen readers always on, over a bus of their own.
int main(int argc, char** argv)
{
    const AccessibilityBus bus;
    if (!bus.ready()) {
        std::fputs("The accessibility bus could not be started (dbus-daemon, at-spi2-core).\n",
                   stderr);
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    return qmtest::runInterfaceTests(argc, argv);
}
