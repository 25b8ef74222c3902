/*
 * Tests UnixDatagramReceiver and sendUnixDatagram. The receiver binds a datagram socket at a path,
 * passes each datagram to a callback, and removes its socket file when destroyed. sendUnixDatagram
 * reports whether a datagram was sent, found no receiver, or failed. The cases cover order and
 * flow control with a slow handler, missing and stale socket files, paths too long for a socket
 * address, and binding over a path in use. LogCapture checks the log lines.
 */
#include "platform/UnixDatagram.h"

#include "platform/Log.h"
#include "platform/Semaphore.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::DatagramDelivery;
using platform::sendUnixDatagram;
using platform::UnixDatagramReceiver;
using Bytes = std::vector<std::uint8_t>;

TEST(UnixDatagramTest, ASlowReceiverMissesNothing)
{
    // The socket queue holds only a few datagrams: a sender faster than the
    // handler has to wait for room rather than drop.
    constexpr int kDatagrams = 60;
    qmtest::TempDir folder;
    std::mutex mutex;
    std::vector<Bytes> received;
    platform::Semaphore all(0);
    auto receiver = UnixDatagramReceiver::bind(
        folder.path() / "slow.sock", 16, [&](std::span<const std::uint8_t> datagram) {
            // The 2 ms sleep keeps the handler slower than the sender. The callback runs apart
            // from the test thread, so received is guarded by the mutex, and the semaphore wakes
            // the test after the sixtieth datagram.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard lock(mutex);
            received.emplace_back(datagram.begin(), datagram.end());
            if (received.size() == kDatagrams) {
                all.signal();
            }
        });
    ASSERT_TRUE(receiver);

    for (int i = 0; i < kDatagrams; ++i) {
        // Each send must report sent, so a full queue has to make the sender wait rather than
        // drop.
        ASSERT_EQ(sendUnixDatagram(receiver->path(), Bytes{static_cast<std::uint8_t>(i)}),
                  DatagramDelivery::sent);
    }

    ASSERT_TRUE(all.wait(10));
    std::lock_guard lock(mutex);
    for (int i = 0; i < kDatagrams; ++i) {
        // Each datagram carries its own index, so checking every slot checks order as well as
        // loss.
        EXPECT_EQ(received[i], Bytes{static_cast<std::uint8_t>(i)});
    }
}

TEST(UnixDatagramTest, NoReceiverWhenTheSocketIsMissingOrItsProcessGone)
{
    qmtest::TempDir folder;
    const auto gone = folder.path() / "gone.sock";
    {
        auto receiver = UnixDatagramReceiver::bind(gone, 16, [](auto) {});
        ASSERT_TRUE(receiver);
    }
    EXPECT_FALSE(std::filesystem::exists(gone)); // the receiver took its file along

    // A socket bound and then closed leaves a file with nothing behind it. Sending there must
    // report noReceiver, the same as for a missing file, not failed.
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto stale = folder.path() / "stale.sock";
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);

    EXPECT_EQ(sendUnixDatagram(gone, Bytes{1}), DatagramDelivery::noReceiver);
    EXPECT_EQ(sendUnixDatagram(stale, Bytes{1}), DatagramDelivery::noReceiver);
}

TEST(UnixDatagramTest, PathsTooLongForASocketAreRefusedWithALogLine)
{
    qmtest::TempDir folder;
    // With 120 characters plus the folder, the path is longer than a socket address can hold.
    const auto path = folder.path() / (std::string(120, 'x') + ".sock");
    platform::LogCapture capture;

    EXPECT_FALSE(UnixDatagramReceiver::bind(path, 16, [](auto) {}));
    EXPECT_EQ(sendUnixDatagram(path, Bytes{1}), DatagramDelivery::failed);
    // Both the refused bind and the refused send log the same line, so it appears twice.
    EXPECT_EQ(capture.count("UnixDatagram: socket path too long: " + path.string()), 2u);
}

TEST(UnixDatagramTest, BindingOverAnExistingFileFails)
{
    qmtest::TempDir folder;
    const auto path = folder.path() / "taken.sock";
    auto first = UnixDatagramReceiver::bind(path, 16, [](auto) {});
    ASSERT_TRUE(first);
    platform::LogCapture capture;

    EXPECT_FALSE(UnixDatagramReceiver::bind(path, 16, [](auto) {}));
    EXPECT_TRUE(capture.contains("UnixDatagram: cannot bind " + path.string() +
                                 ": Address already in use"));
    // The refused second bind leaves the first receiver working.
    EXPECT_EQ(sendUnixDatagram(path, Bytes{1}), DatagramDelivery::sent);
}

} // namespace
