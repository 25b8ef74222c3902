#include "support/qt/InterfaceTestRun.h"

#include <cstdlib>

// The main of the interface tests: the offscreen platform, no session bus.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return qmtest::runInterfaceTests(argc, argv);
}
