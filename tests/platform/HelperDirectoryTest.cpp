/*
 * Checks where helper executables are looked for: an environment variable overrides the location,
 * and when it is unset the folder is found from the running program's own path.
 */
#include "platform/HelperDirectory.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(HelperDirectoryTest, EnvironmentOverrides) {
    qmtest::ScopedEnvironment libexec("QUILLMERE_LIBEXEC", "/opt/helpers");
    EXPECT_EQ(platform::helperExecutableDirectory(), "/opt/helpers");
}

TEST(HelperDirectoryTest, OtherwiseBesideTheProgramsFolder) {
    qmtest::ScopedEnvironment libexec("QUILLMERE_LIBEXEC", std::nullopt);
    // /proc/self/exe links to the test binary itself, so the first parent_path gives its folder
    // and the second gives the folder above it, where libexec is expected.
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(platform::helperExecutableDirectory(),
              program.parent_path().parent_path() / "libexec" / "quillmere");
}

} // namespace
