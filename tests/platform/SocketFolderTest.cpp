#include "platform/SocketFolder.h"

#include "platform/FileDescriptor.h"
#include "platform/Paths.h"
#include "platform/UnixSocketAddress.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A long home's socket folder that another process's last socket took away
// after this one found its path (socketDirectory() made it) is made again,
// private, by the hold, and takes this process's socket.
TEST(SocketFolderTest, AHoldMakesAgainTheFolderThatWentAfterItsPathWasFound)
{
    const qmtest::TempDir home;
    const qmtest::TempDir runtime;
    const auto longHome = home.path() / std::string(100, 'h');
    fs::create_directory(longHome);
    const qmtest::ScopedEnvironment quillmereHome("QUILLMERE_HOME", longHome.string());
    const qmtest::ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
    const auto folder = platform::socketDirectory();
    ASSERT_EQ(folder.filename(), platform::homeTag());
    ASSERT_TRUE(fs::is_directory(folder));

    // Another process's last socket goes, and its folder with it.
    platform::removeSocket(folder / "dn-1-00000001.sock");
    ASSERT_FALSE(fs::exists(folder));

    const auto address = platform::unixSocketAddress(folder / "mine.sock");
    ASSERT_TRUE(address);
    const platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    {
        const platform::SocketFolderHold hold(folder);
        ASSERT_TRUE(hold.ready());
        EXPECT_EQ(
            ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    }
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    platform::removeSocket(folder / "mine.sock");
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
