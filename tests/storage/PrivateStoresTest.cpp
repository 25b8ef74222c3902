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

#include <array>
#include <functional>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// A temporary name beside a file: "<name>.XXXXXX".
bool isTemporaryName(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && name.size() - dot == 7;
}

// The names in the folders whose attributes (such as the mode) changed
// while `work` ran.
std::set<std::string> namesChangedWhile(const std::vector<fs::path>& folders,
                                        const std::function<void()>& work)
{
    const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(watcher, 0);
    for (const auto& folder : folders) {
        EXPECT_GE(::inotify_add_watch(watcher, folder.c_str(), IN_ATTRIB), 0) << folder;
    }
    work();
    std::set<std::string> names;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (ssize_t size = 0; (size = ::read(watcher, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            if (event->len > 0) {
                names.insert(event->name);
            }
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    return names;
}

// The copies a store is made from are private from their creation: their
// mode is never changed on the way, so they were never open to others.
TEST(PrivateStoresTest, AStoresCopyOfItsTemplateIsPrivateFromTheStart)
{
    qmtest::ScopedHome home;
    openEveryStore();
    std::vector<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        if (entry.is_regular_file()) {
            folders.push_back(entry.path().parent_path());
            fs::remove(entry.path());
        }
    }
    ASSERT_GE(folders.size(), 5U);

    const auto changed = namesChangedWhile(folders, openEveryStore);

    for (const auto& name : changed) {
        EXPECT_FALSE(isTemporaryName(name)) << name << " changed its mode";
    }
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700U : 0600U) << entry.path();
    }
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
