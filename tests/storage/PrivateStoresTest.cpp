// The stores of a home are their owner's alone, and none is made where
// another user may have put something.

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWProfileDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SWSharedDatabase.h"
#include "support/TempDir.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Another user's id: the tests run as root, who can hand items to anyone.
constexpr uid_t kOtherUser = 4242;

mode_t modeOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Every store of the main application and of the application group.
void openEveryStore()
{
    const qm::SWDataDatabase data;
    const qm::SWSearchDatabase search;
    const qm::SWCloudDatabase cloud;
    const qm::SWSharedDatabase shared;
    const qm::SWProfileDatabase profile("defaultProfile");
}

// The home of a Debian user is 0755; the store templates are 0644.
TEST(PrivateStoresTest, AFreshHomesFoldersAndStoresAreTheirOwnersAlone)
{
    qmtest::ScopedHome home;
    ::chmod(home.path().c_str(), 0755);

    openEveryStore();

    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700U : 0600U) << entry.path();
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_GE(files, 5U);
    EXPECT_EQ(modeOf(home.path()), 0700U);
}

TEST(PrivateStoresTest, NoStoreIsMadeWhereAnotherUserMayHavePutSomething)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing folders to another user needs root";
    }
    const struct {
        const char* name;
        // Plants something in the home; the folder whose contents must stay as they were.
        std::function<fs::path(const fs::path& home, const fs::path& elsewhere)> plant;
        const char* reason;
    } cases[] = {
        {"containers linked to another user's folder",
         [](const fs::path& home, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, home / "containers");
             return elsewhere;
         },
         "/containers: it is a symbolic link"},
        {"containers of another user",
         [](const fs::path& home, const fs::path&) {
             fs::create_directory(home / "containers");
             EXPECT_EQ(::chown((home / "containers").c_str(), kOtherUser, kOtherUser), 0);
             return home / "containers";
         },
         "/containers: it belongs to another user"},
        {"a home others can write to",
         [](const fs::path& home, const fs::path&) {
             ::chmod(home.c_str(), 0777);
             return home;
         },
         ": other users can write to it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::ScopedHome home;
        qmtest::TempDir elsewhere;
        const auto watched = c.plant(home.path(), elsewhere.path());
        const auto before = std::distance(fs::directory_iterator(watched), {});
        platform::LogCapture log;

        const qm::SWDataDatabase data;

        EXPECT_EQ(std::distance(fs::directory_iterator(watched), {}), before);
        EXPECT_TRUE(log.contains("FileHandler init error"));
        const auto messages = log.messages();
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& line) {
            return line.find("FileHandler refused ") != std::string::npos &&
                   line.find(c.reason) != std::string::npos;
        }));
    }
}

} // namespace
