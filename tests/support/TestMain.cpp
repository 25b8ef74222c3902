#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/TestRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Every test process runs with QUILLMERE_HOME and QUILLMERE_CLOUD_DIR in
// temporary folders of its own and no cloud server, so nothing a test does
// reaches the real home or the user's cloud. The tests of a process share
// them, as they share the process's stores.
int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    qmtest::ScopedHome home;
    const qmtest::TempDir cloud;
    const qmtest::ScopedEnvironment cloudVariable("QUILLMERE_CLOUD_DIR", cloud.path().string());
    const qmtest::ScopedEnvironment noServer("QUILLMERE_CLOUD_URL", std::nullopt);
    return qmtest::runAllTests();
}
