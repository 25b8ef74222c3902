/*
 * Checks that a state change passes over window sockets nobody listens on and deletes them, and
 * that a plain file with a window socket's name is left alone. staleWindowSocket leaves a socket
 * file with no listener behind by binding and then closing.
 */
#include "BrowserHostFixture.h"
#include "platform/Paths.h"

#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A socket file whose window is gone: bound, then closed.
std::filesystem::path staleWindowSocket()
{
    const auto path = platform::browserDirectory() / "window-999999.sock";
    std::filesystem::create_directories(path.parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the buffer, so the zero-initialised address keeps its
    // terminating zero.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
    return path;
}

class WindowNotifierTest : public qmtest::BrowserHostFixture {};

TEST_F(WindowNotifierTest, stateChangesSkipWindowsThatAreGoneAndRemoveTheirSockets)
{
    const auto stale = staleWindowSocket();
    // Not a socket: left alone.
    const auto plain = platform::browserDirectory() / "window-1.sock";
    std::ofstream(plain) << "not a socket";

    EXPECT_EQ(runHost({"disable", qmtest::kToolbarExtension}).output, "OK\n");
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(plain));
    // The plain file stays in the folder, and a later change still answers OK.
    EXPECT_EQ(runHost({"enable", qmtest::kToolbarExtension}).output, "OK\n");
}

} // namespace
