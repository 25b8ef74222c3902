/*
 * Carries frames over a Unix stream socket: a four-byte big-endian length, then that many bytes,
 * with any descriptors attached as SCM_RIGHTS to the frame's first sendmsg. send checks the size
 * and descriptor limits, builds one iovec list of header and pieces, and loops sendmsg under the
 * send mutex. receive reads the header, then the body in chunks, through receiveExactly, which
 * gathers each descriptor that arrives and reports closed or broken. shutdown makes a blocked
 * reader and blocked senders return.
 */
#include "platform/xpc/FrameSocket.h"

#include "platform/xpc/Message.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace platform::xpc {
namespace {

constexpr std::size_t kHeaderSize = 4;
// Bytes are received through a buffer of this size into the frame, which is
// made at its stated size (at most kMaxMessageSize) without being filled first.
constexpr std::size_t kReceiveChunk = 256 * 1024;

// The most pieces one sendmsg takes (IOV_MAX).
constexpr int kMaxIovecs = 1024;

// Room for the descriptors of one frame and one more, so that too many show.
constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(int) * (kMaxDescriptors + 1));

// Big-endian: a size of 0x0102 gives the bytes 00 00 01 02; send has already checked the size
// against kMaxMessageSize.
std::array<std::uint8_t, kHeaderSize> header(std::size_t size)
{
    return {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
}

// Moves the iovecs past `sent` bytes.
void advance(iovec*& parts, int& count, std::size_t sent)
{
    // Example: parts of lengths 4 and 10 with 6 bytes sent drop the first part and leave the
    // second starting 2 bytes in with length 8; sending the full total leaves count at 0.
    while (count > 0 && sent >= parts->iov_len) {
        sent -= parts->iov_len;
        ++parts;
        --count;
    }
    if (count > 0) {
        parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + sent;
        parts->iov_len -= sent;
    }
}

} // namespace

FrameSocket::FrameSocket(FileDescriptor socket)
    : m_socket(std::move(socket))
{
}

bool FrameSocket::send(std::span<const std::uint8_t> bytes, std::span<const int> descriptors)
{
    // Wraps the one span in a one-element list, so both overloads share the framing loop below.
    const std::array pieces = {bytes};
    return send(std::span<const std::span<const std::uint8_t>>(pieces), descriptors);
}

bool FrameSocket::send(std::span<const std::span<const std::uint8_t>> pieces,
                       std::span<const int> descriptors)
{
    std::size_t size = 0;
    for (const auto piece : pieces) {
        // Written as a subtraction from the limit, so the running total cannot overflow; size
        // stays within kMaxMessageSize.
        if (piece.size() > kMaxMessageSize - size) {
            return false;
        }
        size += piece.size();
    }
    if (descriptors.size() > kMaxDescriptors) {
        return false;
    }
    auto prefix = header(size);
    std::vector<iovec> iovecs;
    iovecs.reserve(pieces.size() + 1);
    // The header comes first, then each non-empty piece; empty pieces are left out, so no
    // zero-length iovec is passed.
    iovecs.push_back(iovec{prefix.data(), prefix.size()});
    for (const auto piece : pieces) {
        if (!piece.empty()) {
            iovecs.push_back(iovec{const_cast<std::uint8_t*>(piece.data()), piece.size()});
        }
    }
    // The buffer fits kMaxDescriptors + 1 descriptors, so any allowed count fits; msg_controllen
    // covers only the descriptors actually sent.
    alignas(cmsghdr) std::array<char, kControlSize> control{};
    msghdr message{};
    if (!descriptors.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
    }
    // The lock spans every sendmsg of the frame, so a frame that needs several calls is never
    // interleaved with another thread's frame.
    std::lock_guard lock(m_sendMutex);
    iovec* parts = iovecs.data();
    int count = static_cast<int>(iovecs.size());
    while (count > 0) {
        message.msg_iov = parts;
        // At most kMaxIovecs parts go in one call; advance moves past what was sent, and the rest
        // go in later iterations.
        message.msg_iovlen = static_cast<std::size_t>(std::min(count, kMaxIovecs));
        // MSG_NOSIGNAL turns a closed peer into an error return rather than SIGPIPE.
        const auto sent = ::sendmsg(m_socket.get(), &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes sent makes no progress, so it counts as failure rather than looping again.
        if (sent <= 0) {
            return false;
        }
        // The descriptors went with the first byte.
        message.msg_control = nullptr;
        message.msg_controllen = 0;
        advance(parts, count, static_cast<std::size_t>(sent));
    }
    return true;
}

std::variant<FrameSocket::Frame, FrameSocket::End> FrameSocket::receive()
{
    Frame frame;
    std::array<std::uint8_t, kHeaderSize> prefix{};
    if (auto end = receiveExactly(prefix.data(), prefix.size(), frame.descriptors);
        std::holds_alternative<End>(end)) {
        return std::get<End>(end);
    }
    const std::size_t size = (std::size_t{prefix[0]} << 24) | (std::size_t{prefix[1]} << 16) |
                             (std::size_t{prefix[2]} << 8) | std::size_t{prefix[3]};
    // Checked before reserve, so a stated size over the limit allocates nothing.
    if (size > kMaxMessageSize) {
        return End::broken;
    }
    frame.bytes.reserve(size);
    // The chunk buffer holds at most kReceiveChunk bytes; a zero-size frame makes it empty, and
    // the loop below does not run.
    std::vector<std::uint8_t> piece(std::min(size, kReceiveChunk));
    while (frame.bytes.size() < size) {
        // Asking for exactly the remaining count, never more, leaves the next frame's header and
        // descriptors in the socket.
        const auto count = std::min(size - frame.bytes.size(), piece.size());
        if (auto end = receiveExactly(piece.data(), count, frame.descriptors);
            std::holds_alternative<End>(end)) {
            return std::get<End>(end);
        }
        frame.bytes.insert(frame.bytes.end(), piece.begin(),
                           piece.begin() + static_cast<std::ptrdiff_t>(count));
    }
    return frame;
}

std::variant<std::monostate, FrameSocket::End>
FrameSocket::receiveExactly(std::uint8_t* into, std::size_t size,
                            std::vector<FileDescriptor>& descriptors)
{
    while (size > 0) {
        iovec part{into, size};
        alignas(cmsghdr) std::array<char, kControlSize> control{};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec as they arrive, so no exec in
        // between can inherit them.
        const auto received = ::recvmsg(m_socket.get(), &message, MSG_CMSG_CLOEXEC);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received < 0) {
            // A peer that ended with data of ours unread resets the stream.
            return errno == ECONNRESET ? End::closed : End::broken;
        }
        // Descriptors are put into the caller's vector before any check below, so they are held
        // there even when the frame is then rejected.
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
                continue;
            }
            // The count comes from the payload length: cmsg_len minus the length of an empty
            // header, divided by sizeof(int).
            const auto count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t index = 0; index < count; ++index) {
                int descriptor = -1;
                std::memcpy(&descriptor, CMSG_DATA(header) + index * sizeof(int), sizeof(int));
                descriptors.emplace_back(descriptor);
            }
        }
        // MSG_CTRUNC means descriptors were cut off; the total is also capped over all the reads
        // of one frame, not only per call.
        if ((message.msg_flags & MSG_CTRUNC) != 0 || descriptors.size() > kMaxDescriptors) {
            return End::broken;
        }
        // End of stream, whether in the header or partway through a frame, is reported as closed.
        if (received == 0) {
            return End::closed;
        }
        into += received;
        size -= static_cast<std::size_t>(received);
    }
    return std::monostate{};
}

// SHUT_RDWR makes a blocked recvmsg return 0, which receiveExactly reports as closed, and makes
// later sends fail.
void FrameSocket::shutdown()
{
    ::shutdown(m_socket.get(), SHUT_RDWR);
}

} // namespace platform::xpc
