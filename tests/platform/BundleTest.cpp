/*
 * Tests the bundle identifiers, the version keys of the info dictionary, and how the resource,
 * libexec and helper folders are found. Environment variables decide the folders when set;
 * otherwise the folders are derived from the running executable's folder. The running identifier
 * is process-wide state that also names the container folder, so the test that changes it sets it
 * back to the main identifier before it ends.
 */
#include "platform/Bundle.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using platform::Bundle;

TEST(BundleTest, IdentifiersAndVersion)
{
    EXPECT_EQ(Bundle::kMainIdentifier, "com.kestrelmoor.osx.Quillmere");
    EXPECT_EQ(Bundle::kGroupIdentifier, "R7WD2KX9QF.com.kestrelmoor.Quillmere");
    // The version keys come from build_info; a key the dictionary does not hold, such as
    // CFBundleName, gives nullopt.
    EXPECT_EQ(Bundle::infoDictionaryValue("CFBundleShortVersionString"),
              platform::build_info::kShortVersion);
    EXPECT_EQ(Bundle::infoDictionaryValue("CFBundleVersion"), platform::build_info::kBuildVersion);
    EXPECT_FALSE(Bundle::infoDictionaryValue("CFBundleName").has_value());
}

TEST(BundleTest, RunningIdentifierDefaultsToTheMainApplicationAndNamesTheContainer)
{
    // The container path below is checked against the scoped home's path.
    qmtest::ScopedHome home;
    EXPECT_EQ(Bundle::identifier(), Bundle::kMainIdentifier);

    Bundle::setIdentifier(Bundle::kToolbarIdentifier);
    EXPECT_EQ(Bundle::identifier(), Bundle::kToolbarIdentifier);
    // The container folder is named after the running identifier, here the toolbar one, and
    // Documents is the documents directory inside it.
    EXPECT_EQ(Bundle::containerDirectory(platform::StandardDirectory::documents),
              home.path() /
                  "containers/com.kestrelmoor.osx.Quillmere.BrowserToolbarItem/Documents");
    // The identifier is process-wide and later tests expect the default, so it is put back here.
    Bundle::setIdentifier(Bundle::kMainIdentifier);
}

TEST(BundleTest, EnvironmentOverridesTheFolders)
{
    // While these variables are set, they override any folder derived from the executable.
    qmtest::ScopedEnvironment resources("QUILLMERE_RESOURCES", "/opt/q/resources");
    qmtest::ScopedEnvironment libexec("QUILLMERE_LIBEXEC", "/opt/q/helpers");
    EXPECT_EQ(Bundle::resourceDirectory(), "/opt/q/resources");
    EXPECT_EQ(Bundle::libexecDirectory(), "/opt/q/helpers");
    // A helper is found by its name inside the libexec folder.
    EXPECT_EQ(Bundle::helperExecutable("ArchiveReader"), "/opt/q/helpers/ArchiveReader");
}

TEST(BundleTest, FoldersFollowTheRunningExecutable)
{
    // Passing nullopt unsets the variable for this scope, so the folders follow the executable.
    qmtest::ScopedEnvironment resources("QUILLMERE_RESOURCES", std::nullopt);
    qmtest::ScopedEnvironment libexec("QUILLMERE_LIBEXEC", std::nullopt);
    const auto executable = Bundle::executableDirectory();
    ASSERT_FALSE(executable.empty());
    // The executable folder is where this test program itself is running from.
    EXPECT_TRUE(std::filesystem::exists(executable / "qm_platform_tests"));
    // With no overrides, the resource and libexec folders sit in fixed subfolders of share and
    // libexec under the executable folder's parent.
    EXPECT_EQ(Bundle::resourceDirectory(),
              (executable.parent_path() / "share/quillmere/resources"));
    EXPECT_EQ(Bundle::libexecDirectory(), (executable.parent_path() / "libexec/quillmere"));
}

TEST(BundleTest, HelpersAndResourcesSeenFromBinAndLibexec)
{
    struct Case {
        const char* executableDirectory;
        const char* libexec;
        const char* resources;
    };
    // From /usr/bin the prefix is /usr. A libexec subfolder leads to the prefix above libexec,
    // whether it has a trailing slash or is reached through bin/... So do a sibling folder of
    // /opt/q and /opt/q/libexec itself, which both give /opt/q.
    const Case cases[] = {
        {"/usr/bin", "/usr/libexec/quillmere", "/usr/share/quillmere/resources"},
        {"/opt/q/libexec/quillmere", "/opt/q/libexec/quillmere",
         "/opt/q/share/quillmere/resources"},
        {"/opt/q/libexec/quillmere/", "/opt/q/libexec/quillmere",
         "/opt/q/share/quillmere/resources"},
        {"/opt/q/bin/../libexec/quillmere", "/opt/q/libexec/quillmere",
         "/opt/q/share/quillmere/resources"},
        {"/opt/q/quillmere", "/opt/q/libexec/quillmere", "/opt/q/share/quillmere/resources"},
        {"/opt/q/libexec", "/opt/q/libexec/quillmere", "/opt/q/share/quillmere/resources"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bundle::libexecDirectoryFor(c.executableDirectory),
                  std::filesystem::path(c.libexec))
            << c.executableDirectory;
        EXPECT_EQ(Bundle::resourceDirectoryFor(c.executableDirectory),
                  std::filesystem::path(c.resources))
            << c.executableDirectory;
    }
}

} // namespace
