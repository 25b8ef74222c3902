// The browser keeps its state only in private folders, and each run removes
// what killed runs left there.

#include "BrowserHostFixture.h"
#include "platform/FileContents.h"
#include "platform/FileDescriptor.h"
#include "support/ChildTestProcess.h"
#include "support/FileText.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class StaleFilesTest : public qmtest::BrowserHostFixture {
protected:
    // The browser's folder under the fixture's temporary home; each test builds its leftovers
    // there before the host runs.
    fs::path browser() const { return m_home.path() / "browser"; }

    // Unchanged for longer than a temporary item of a live writer can be.
    static void age(const fs::path& path)
    {
        // Sets the access and modification times to kStaleTemporaryAge plus 10 s before now. With
        // an age of A, the item ends up A + 10 s old, so it stays past the limit even if a little
        // time passes before the host checks it.
        const auto old = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() -
                                                              platform::kStaleTemporaryAge -
                                                              std::chrono::seconds(10));
        const utimbuf times{old, old};
        ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
    }

    // Puts a file in the folder, so removing a stale folder must remove its contents, and a kept
    // folder's file shows that it was left untouched.
    static fs::path folderWithAFile(const fs::path& folder)
    {
        fs::create_directories(folder);
        std::ofstream(folder / "left") << "by a compile";
        return folder;
    }

    // Creates the parent folders first, because the rule-list folder does not exist yet in a fresh
    // home.
    static fs::path file(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "{";
        return path;
    }
};

TEST_F(StaleFilesTest, ARunRemovesWhatKilledRunsLeftButNotWhatARunningHostHolds)
{
    // The names follow the temporary items' shapes: a host- folder under tmp, a rule list with a
    // suffix after .json, and the state file with a suffix.
    const auto stale = folderWithAFile(browser() / "tmp/host-Ab12Cd");
    const auto running = folderWithAFile(browser() / "tmp/host-Ef34Gh");
    const auto fresh = folderWithAFile(browser() / "tmp/host-Ij56Kl");
    const auto staleList = file(browser() / "AppliedRuleLists" /
                                (std::string(qmtest::kContentBlocker) + ".json.Mn78Op"));
    const auto freshList = file(browser() / "AppliedRuleLists" /
                                (std::string(qmtest::kContentBlocker) + ".json.Qr90St"));
    const auto staleStates = file(browser() / "extension-states.json.Uv12Wx");
    // fresh and freshList are not aged, so they stay younger than the limit and must survive.
    // running is aged but stays because of its lock.
    for (const auto& path : {stale, running, staleList, staleStates}) {
        age(path);
    }
    // What a running host holds on its folder.
    const platform::FileDescriptor held(::open(running.c_str(), O_RDONLY | O_DIRECTORY));
    // An exclusive non-blocking lock on the folder. held keeps the descriptor open until the test
    // ends, so the lock lasts through the host's run.
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

    // Any host command starts the cleanup; a read-only state query is enough.
    ASSERT_EQ(runHost({"extension-state", qmtest::kToolbarExtension}).output, "ENABLED\n");

    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleList));
    EXPECT_FALSE(fs::exists(staleStates));
    EXPECT_TRUE(fs::exists(running / "left"));
    EXPECT_TRUE(fs::exists(fresh / "left"));
    EXPECT_TRUE(fs::exists(freshList));
    // The run's own folder went with it.
    EXPECT_EQ(std::distance(fs::directory_iterator(browser() / "tmp"), {}), 2);
}

// The control sockets of windows whose processes ended go; a running one's stays.
TEST_F(StaleFilesTest, ARunRemovesTheControlSocketsOfEndedWindows)
{
    // The sockets of the process from endedProcessID are expected to go. Those named after this
    // test process, which is still alive, must stay.
    const auto ended = std::to_string(qmtest::endedProcessID());
    const auto running = std::to_string(::getpid());
    const struct {
        fs::path socket;
        bool removed;
    } sockets[] = {
        {browser() / ("window-" + ended + ".sock"), true},
        {browser() / ("preferences-" + ended + ".sock"), true},
        {browser() / ("window-" + running + ".sock"), false},
        {browser() / ("preferences-" + running + ".sock"), false},
    };
    fs::create_directories(browser());
    for (const auto& socket : sockets) {
        // Real socket files, so the host's decision rests on the process id in the name and not on
        // the file's type.
        qmtest::makeSocketFile(socket.socket);
    }

    ASSERT_EQ(runHost({"extension-state", qmtest::kToolbarExtension}).output, "ENABLED\n");

    for (const auto& socket : sockets) {
        EXPECT_EQ(fs::exists(socket.socket), !socket.removed) << socket.socket;
    }
}

TEST_F(StaleFilesTest, ABrowserFolderAnotherUserMayHaveChangedIsRefused)
{
    qmtest::TempDir elsewhere;
    // The browser folder is a symbolic link to another temporary folder.
    fs::create_directory_symlink(elsewhere.path(), browser());

    const auto answer = runHost({"disable", qmtest::kContentBlocker});

    EXPECT_EQ(answer.output, "ERROR 5 The browser cannot keep its state in " + browser().string() +
                                 ": " + browser().string() + ": it is a symbolic link.\n");
    EXPECT_FALSE(answer.succeeded());
    // Nothing was written through the link into the other folder.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

} // namespace
