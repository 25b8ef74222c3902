#include "platform/io/WriteAll.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::FileDescriptor;

struct SocketPair {
    FileDescriptor sender;
    FileDescriptor receiver;
};

SocketPair makeSocketPair()
{
    int ends[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// Reads what the peer sent until it closed.
std::string readToEnd(int descriptor)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const auto count = ::read(descriptor, buffer, sizeof buffer);
        if (count <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

// More than a socket's buffer takes at once, so the send meets a full socket.
std::string manyBytes()
{
    std::string bytes(8 << 20, '\0');
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        bytes[index] = static_cast<char>(index * 7);
    }
    return bytes;
}

TEST(WriteAllTest, EveryByteReachesAPipe)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    const std::string bytes = "line one\nline two\n";

    ASSERT_TRUE(platform::writeAll(writeEnd.get(), bytes));
    writeEnd.reset();

    EXPECT_EQ(readToEnd(readEnd.get()), bytes);
}

TEST(WriteAllTest, AFullSocketIsWaitedForOnlyWhenTheCallerWaits)
{
    const std::string bytes = manyBytes();
    {
        auto sockets = makeSocketPair();
        EXPECT_FALSE(platform::sendAll(sockets.sender.get(), bytes, MSG_DONTWAIT));
        EXPECT_EQ(errno, EAGAIN);
    }
    {
        auto sockets = makeSocketPair();
        std::string received;
        const auto drain = [&] {
            char buffer[65536];
            const auto count = ::recv(sockets.receiver.get(), buffer, sizeof buffer, 0);
            received.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
            return count > 0;
        };
        ASSERT_TRUE(platform::sendAll(sockets.sender.get(), bytes, MSG_DONTWAIT, drain));
        sockets.sender.reset();
        received += readToEnd(sockets.receiver.get());
        EXPECT_EQ(received, bytes);
    }
    {
        auto sockets = makeSocketPair();
        const auto deadlinePassed = [] { return false; };
        EXPECT_FALSE(platform::sendAll(sockets.sender.get(), bytes, MSG_DONTWAIT, deadlinePassed));
    }
}

TEST(WriteAllTest, APeerThatIsGoneFailsTheSendWithoutASignal)
{
    auto sockets = makeSocketPair();
    sockets.receiver.reset();

    EXPECT_FALSE(platform::sendAll(sockets.sender.get(), "hello"));
    EXPECT_EQ(errno, EPIPE);
}

} // namespace
