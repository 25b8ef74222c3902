#include "platform/Paths.h"

#include "platform/BuildInfo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(PathsTest, EverythingLivesUnderTheHome)
{
    qmtest::ScopedHome home;
    EXPECT_EQ(platform::dataRoot(), home.path());
    EXPECT_EQ(platform::containerRoot("x"), home.path() / "containers/x");
    EXPECT_EQ(platform::containerDirectory("com.kestrelmoor.osx.Quillmere",
                                           platform::StandardDirectory::documents),
              home.path() / "containers/com.kestrelmoor.osx.Quillmere/Documents");
    EXPECT_EQ(platform::containerDirectory("x", platform::StandardDirectory::caches),
              home.path() / "containers/x/Library/Caches");
    EXPECT_EQ(platform::containerDirectory("x", platform::StandardDirectory::applicationSupport),
              home.path() / "containers/x/Library/Application Support");
    EXPECT_EQ(platform::browserDirectory(), home.path() / "browser");
}

TEST(PathsTest, OnlyTheApplicationGroupHasAContainer)
{
    qmtest::ScopedHome home;
    EXPECT_EQ(platform::groupContainer(platform::build_info::kGroupIdentifier),
              home.path() / "groups" / platform::build_info::kGroupIdentifier);
    EXPECT_FALSE(platform::groupContainer("group.other").has_value());
    EXPECT_FALSE(platform::groupContainer("").has_value());
    EXPECT_FALSE(platform::groupContainer("../R7WD2KX9QF.com.kestrelmoor.Quillmere").has_value());
}

TEST(PathsTest, RuntimeDirectoryIsPrivate)
{
    qmtest::ScopedHome home;
    const auto directory = platform::runtimeDirectory();
    EXPECT_EQ(directory, home.path() / "run");
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    EXPECT_EQ(std::filesystem::status(directory).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST(PathsTest, SafeIdentifiers)
{
    struct Case {
        const char* identifier;
        bool safe;
    };
    const Case cases[] = {
        {"defaultProfile", true},
        {"0a3f9c12de", true},
        {"a_b-C9", true},
        {"", false},
        {"../etc", false},
        {"a/b", false},
        {"a b", false},
        {"a.b", false},
        {"ü", false},
        {"a\nb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isSafeIdentifier(c.identifier), c.safe) << c.identifier;
    }
}

} // namespace
