#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Every test process runs with QUILLMERE_HOME in a temporary folder of its own,
// so nothing a test does reaches the real home.
int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    qmtest::ScopedHome home;
    return RUN_ALL_TESTS();
}
