#pragma once

#include "platform/FileDescriptor.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <variant>
#include <vector>

namespace platform::xpc {

// One end of a Unix stream socket carrying frames: a u32 big-endian byte
// count, then the bytes (at most kMaxMessageSize). A frame's descriptors
// travel with its first byte (SCM_RIGHTS) and arrive close-on-exec; a reader
// never reads past the frame it is reading, so it cannot take the next one's.
class FrameSocket {
public:
    struct Frame {
        std::vector<std::uint8_t> bytes;
        std::vector<FileDescriptor> descriptors;
    };
    // How a stream of frames ended: the peer closed it (or shutdown() was
    // called), or it broke: a frame over the size limit, descriptors cut off
    // or too many, a failed read.
    enum class End { closed, broken };

    explicit FrameSocket(FileDescriptor socket);
    FrameSocket(const FrameSocket&) = delete;
    FrameSocket& operator=(const FrameSocket&) = delete;

    // Sends one whole frame, whichever thread calls; false when the peer is
    // gone or the socket failed (never SIGPIPE). Blocks while the peer's
    // buffer is full.
    [[nodiscard]] bool send(std::span<const std::uint8_t> bytes, std::span<const int> descriptors);
    // The same for a frame whose bytes are these pieces in order.
    [[nodiscard]] bool send(std::span<const std::span<const std::uint8_t>> pieces,
                            std::span<const int> descriptors);
    // The next frame, or how the stream ended. One reader at a time.
    std::variant<Frame, End> receive();
    // Ends both directions: blocked sends and receives return.
    void shutdown();

private:
    // Reads exactly `size` bytes into `into`, collecting descriptors.
    std::variant<std::monostate, End> receiveExactly(std::uint8_t* into, std::size_t size,
                                                     std::vector<FileDescriptor>& descriptors);

    FileDescriptor m_socket;
    std::mutex m_sendMutex;
};

} // namespace platform::xpc
