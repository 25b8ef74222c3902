#include "platform/xpc/FrameSocket.h"

#include <cstdint>
#include <span>
#include <sys/socket.h>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::FileDescriptor;
using platform::xpc::FrameSocket;
using Bytes = std::vector<std::uint8_t>;

// Many small pieces, more than one sendmsg takes, and one piece larger than
// the socket's buffer, so that sends stop part way through a batch.
TEST(FrameSocketTest, AFrameSentInPiecesArrivesWhole)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    FrameSocket sender{FileDescriptor(ends[0])};
    FrameSocket receiver{FileDescriptor(ends[1])};

    std::vector<Bytes> parts;
    for (std::size_t index = 0; index < 2500; ++index) {
        parts.emplace_back(index % 5, static_cast<std::uint8_t>(index));
        if (index == 1200) {
            parts.emplace_back(1024 * 1024, std::uint8_t{0x5a});
        }
    }
    std::vector<std::span<const std::uint8_t>> pieces(parts.begin(), parts.end());
    Bytes whole;
    for (const auto& part : parts) {
        whole.insert(whole.end(), part.begin(), part.end());
    }

    bool sent = false;
    // Closed after the frame, so that a frame not sent ends the receive.
    std::jthread sending([&] {
        sent = sender.send(pieces, {});
        sender.shutdown();
    });
    auto received = receiver.receive();
    sending.join();
    EXPECT_TRUE(sent);
    auto* frame = std::get_if<FrameSocket::Frame>(&received);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->bytes, whole);
}

} // namespace
