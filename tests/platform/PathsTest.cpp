/*
 * Tests where the program keeps its files: data, containers, group containers and the runtime
 * directory all sit under one home, which the tests move with ScopedHome or QUILLMERE_HOME.
 * makeHomePrivate refuses a home whose parent folder another user can change, or one reached
 * through another user's symbolic link, and then creates nothing. isSafeIdentifier is expected to
 * accept letters, digits, underscore and hyphen and to reject empty text, slashes, dots, spaces,
 * non-ASCII text and newlines.
 */
#include "platform/Paths.h"

#include "platform/BuildInfo.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(PathsTest, EverythingLivesUnderTheHome)
{
    qmtest::ScopedHome home;
    EXPECT_EQ(platform::dataRoot(), home.path());
    // Each container lives under containers/ by its identifier, and each standard directory maps
    // to a fixed subpath inside it.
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
    // Any identifier other than the build's own group gives no container, including empty text and
    // one that climbs out with "..".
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
    // Only the owner's bits may be set, so the runtime folder must be readable, writable and
    // searchable by its owner alone.
    EXPECT_EQ(std::filesystem::status(directory).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// Whoever can rename what a folder holds could put a home of their own in
// place of the one asked for: a home in such a folder is refused, and nothing
// is made there.
TEST(PathsTest, AHomeInAFolderAnotherUserCanChangeIsRefused)
{
    constexpr uid_t otherUser = 4242;
    // Each case gives the parent's mode, whether it is handed to another user, and the refusal
    // reason expected, or nullopt when the home may be made.
    const struct {
        const char* name;
        mode_t mode;
        bool othersFolder;
        std::optional<std::string> reason;
    } cases[] = {
        {"a folder of its own", 0755, false, std::nullopt},
        {"a folder others can write to", 0777, false,
         "it holds the folder and other users can write to it"},
        {"a folder its group can write to", 0770, false,
         "it holds the folder and other users can write to it"},
        {"a sticky folder others can write to", 01777, false, std::nullopt},
        {"another user's folder", 0755, true, "it holds the folder and belongs to another user"},
        {"another user's sticky folder", 01777, true,
         "it holds the folder and belongs to another user"},
    };
    // A folder writable by all is accepted when it is sticky and owned by the test, since the
    // sticky bit stops others from renaming entries they do not own; group write without it is
    // refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.othersFolder && ::geteuid() != 0) {
            continue; // handing a folder to another user needs root
        }
        qmtest::TempDir temp;
        const auto parent = temp.path() / "parent";
        std::filesystem::create_directory(parent);
        ASSERT_EQ(::chmod(parent.c_str(), c.mode), 0);
        if (c.othersFolder) {
            ASSERT_EQ(::chown(parent.c_str(), otherUser, otherUser), 0);
        }
        const qmtest::ScopedEnvironment home("QUILLMERE_HOME", (parent / "home").string());

        const auto refusal = platform::makeHomePrivate();

        // The reason is prefixed with the offending folder's path and a colon.
        EXPECT_EQ(refusal ? std::optional(refusal->reason) : std::nullopt,
                  c.reason ? std::optional(parent.string() + ": " + *c.reason) : std::nullopt);
        // The home is created exactly when no refusal is given.
        EXPECT_EQ(std::filesystem::exists(parent / "home"), !c.reason);
    }
}

// A link on the way to the home that another user made could be pointed
// elsewhere by them.
TEST(PathsTest, AHomeReachedThroughAnotherUsersLinkIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing a link to another user needs root";
    }
    qmtest::TempDir temp;
    std::filesystem::create_directory(temp.path() / "real");
    const auto link = temp.path() / "link";
    std::filesystem::create_directory_symlink(temp.path() / "real", link);
    // lchown changes the link itself and not real, so only the link belongs to the other user.
    ASSERT_EQ(::lchown(link.c_str(), 4242, 4242), 0);
    const qmtest::ScopedEnvironment home("QUILLMERE_HOME", (link / "home").string());

    const auto refusal = platform::makeHomePrivate();

    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason, link.string() + ": it is a symbolic link of another user");
    // Nothing may be created inside the link's target.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "real/home"));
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
