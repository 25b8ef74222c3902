/*
 * Tests helpers that make folders and files private to their owner. They create missing folders
 * with mode 0700, tighten existing folders to 0700 and files to 0600, and walk from a given root
 * down to the target. On the way they refuse the first item that is a symbolic link, belongs to
 * another user, is writable by its group or by others, or is a file where a folder belongs. A
 * refusal carries an unsafe flag and a reason prefixed with the refused path, and a refused place
 * is left unchanged. Tests that hand items to another user skip unless run as root.
 */
#include "platform/PrivateFiles.h"

#include "support/TempDir.h"

#include <fstream>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::PrivacyRefusal;

// Another user's id: the tests run as root, who can hand items to anyone.
constexpr uid_t kOtherUser = 4242;

// Masks st_mode to the permission and special bits, dropping the file type. lstat is used so that
// a link is examined itself and not its target.
mode_t modeOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

void writeFile(const fs::path& file, mode_t mode)
{
    // The mode is set after writing so the umask does not decide it.
    std::ofstream(file) << "contents";
    ::chmod(file.c_str(), mode);
}

// How the place was refused: unsafe, and the reason.
std::optional<std::pair<bool, std::string>> outcome(const std::optional<PrivacyRefusal>& refusal)
{
    // Turns a refusal into a comparable pair, or nothing when the place was accepted.
    if (!refusal) {
        return std::nullopt;
    }
    return std::pair(refusal->unsafe, refusal->reason);
}

TEST(PrivateFilesTest, MissingFoldersAreMadeForTheirOwnerAlone)
{
    qmtest::TempDir temp;
    const auto folder = temp.path() / "a" / "b" / "c";

    // createPrivateFolders makes every missing level. preparePrivateFolder then adds one more
    // level below and returns no refusal.
    ASSERT_TRUE(platform::createPrivateFolders(folder));
    EXPECT_FALSE(platform::preparePrivateFolder(folder / "d"));

    // Every folder made ends up 0700, the intermediate levels included.
    for (const auto& made : {temp.path() / "a", temp.path() / "a/b", folder, folder / "d"}) {
        EXPECT_EQ(modeOf(made), 0700U) << made;
    }
}

TEST(PrivateFilesTest, ExistingFoldersAndFilesOfTheirOwnerAreTightened)
{
    qmtest::TempDir temp;
    const auto folder = temp.path() / "folder";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    writeFile(folder / "store", 0644);

    // Both the root and the folder between it and the target are tightened from their looser
    // modes.
    EXPECT_FALSE(platform::preparePrivateFolders(temp.path(), folder));
    EXPECT_FALSE(platform::preparePrivateFile(folder / "store"));
    // A missing file is not refused and is not created.
    EXPECT_FALSE(platform::preparePrivateFile(folder / "missing"));

    EXPECT_EQ(modeOf(temp.path()), 0700U);
    EXPECT_EQ(modeOf(folder), 0700U);
    EXPECT_EQ(modeOf(folder / "store"), 0600U);
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

// Every folder from the root down to the one asked for is checked; the first
// refused is named, and nothing is made in or through it.
TEST(PrivateFilesTest, PlacesAnotherUserMayHaveChangedAreRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing folders to another user needs root";
    }
    // Each case plants one item as the first folder below the root. It expects the refusal pair
    // without the path prefix, or nothing when the place is acceptable.
    const struct {
        const char* name;
        std::function<void(const fs::path& planted, const fs::path& elsewhere)> plant;
        std::optional<std::pair<bool, std::string>> expected;
    } cases[] = {
        {"a symbolic link",
         [](const fs::path& planted, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, planted);
         },
         std::pair(true, "it is a symbolic link")},
        {"another user's folder",
         [](const fs::path& planted, const fs::path&) {
             fs::create_directory(planted);
             ASSERT_EQ(::chown(planted.c_str(), kOtherUser, kOtherUser), 0);
         },
         std::pair(true, "it belongs to another user")},
        {"a folder others can write to",
         [](const fs::path& planted, const fs::path&) {
             fs::create_directory(planted);
             ::chmod(planted.c_str(), 0777);
         },
         std::pair(true, "other users can write to it")},
        {"a folder its group can write to",
         [](const fs::path& planted, const fs::path&) {
             // Group write refuses the folder just as write by others does.
             fs::create_directory(planted);
             ::chmod(planted.c_str(), 0770);
         },
         std::pair(true, "other users can write to it")},
        {"a file where the folder belongs",
         [](const fs::path& planted, const fs::path&) { writeFile(planted, 0600); },
         std::pair(false, "it is not a folder")},
        {"a folder of its own",
         [](const fs::path& planted, const fs::path&) { fs::create_directory(planted); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::TempDir root;
        qmtest::TempDir elsewhere;
        const auto planted = root.path() / "containers";
        c.plant(planted, elsewhere.path());
        const auto mode = modeOf(planted);

        auto expected = c.expected;
        if (expected) {
            // The prefix is the planted item's path, not the deeper target's, because the walk
            // stops at the first refused folder.
            expected->second = planted.string() + ": " + expected->second;
        }
        EXPECT_EQ(outcome(platform::preparePrivateFolders(root.path(), planted / "app" / ".Data")),
                  expected);

        // Nothing may be created through the link into the other folder.
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
        if (c.expected) {
            // A refused place keeps its mode, because only accepted places are tightened.
            EXPECT_EQ(modeOf(planted), mode) << "left as it was";
        }
    }
}

TEST(PrivateFilesTest, ARootThatIsNotPrivateIsRefusedItself)
{
    qmtest::TempDir temp;
    const auto home = temp.path() / "home";
    fs::create_directory(home);
    ::chmod(home.c_str(), 0777);

    // The root itself is checked. Being open to others refuses it, and nothing is made below it.
    EXPECT_EQ(outcome(platform::preparePrivateFolders(home, home / "containers")),
              std::pair(true, home.string() + ": other users can write to it"));
    EXPECT_FALSE(fs::exists(home / "containers"));
}

TEST(PrivateFilesTest, FilesThatAreLinksOrAnotherUsersAreRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing files to another user needs root";
    }
    qmtest::TempDir temp;
    writeFile(temp.path() / "target", 0644);
    fs::create_symlink(temp.path() / "target", temp.path() / "linked");
    writeFile(temp.path() / "theirs", 0644);
    ASSERT_EQ(::chown((temp.path() / "theirs").c_str(), kOtherUser, kOtherUser), 0);

    EXPECT_EQ(outcome(platform::preparePrivateFile(temp.path() / "linked")),
              std::pair(true, std::string("it is a symbolic link")));
    EXPECT_EQ(outcome(platform::preparePrivateFile(temp.path() / "theirs")),
              std::pair(true, std::string("it belongs to another user")));
    // The link's target keeps 0644, so the file was not tightened through the link.
    EXPECT_EQ(modeOf(temp.path() / "target"), 0644U);
}

// A home made by an earlier version (0755 folders, 0644 stores) is tightened
// whole at start; a link or another user's item anywhere in it is refused.
TEST(PrivateFilesTest, ATreeIsTightenedWholeOrRefusedWithTheItemNamed)
{
    qmtest::TempDir temp;
    const auto home = temp.path() / "home";
    fs::create_directories(home / "containers/app/Documents/.Data");
    // Every folder starts at 0755 and the store at 0644, and all of them are to be tightened.
    for (const auto& folder :
         {home, home / "containers", home / "containers/app", home / "containers/app/Documents",
          home / "containers/app/Documents/.Data"}) {
        ::chmod(folder.c_str(), 0755);
    }
    writeFile(home / "containers/app/Documents/.Data/data", 0644);
    fs::create_directory(home / "run");
    const auto socketPath = home / "run" / "Quillmere.socket";
    // Binding leaves a socket file in the tree, which must also end up 0600 rather than be skipped
    // or refused.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte fewer than the address buffer holds, so the zeroed last byte stays
    // as the terminator.
    socketPath.native().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(socket);

    EXPECT_FALSE(platform::makeTreePrivate(home));

    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        // Directories must be 0700, and anything else, the socket file included, 0600.
        EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700U : 0600U) << entry.path();
    }
    EXPECT_EQ(modeOf(home), 0700U);

    const auto planted = home / "containers/app/Documents/elsewhere";
    // A link added deep inside the tree makes a second pass refuse, naming the link's full path.
    fs::create_directory_symlink(temp.path(), planted);
    EXPECT_EQ(outcome(platform::makeTreePrivate(home)),
              std::pair(true, planted.string() + ": it is a symbolic link"));
}

} // namespace
