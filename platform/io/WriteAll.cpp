/*
 * Writes a whole buffer by repeating partial writes: writeAll uses write(2), sendAll uses send(2)
 * with MSG_NOSIGNAL, and both share writeEvery's loop, which retries after EINTR and, for sends
 * with a wait, after EAGAIN when the wait finds room.
 */
#include "platform/io/WriteAll.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// The loop of every whole write: writeSome(bytes) writes a part, as write(2)
// does, until none is left or it fails.
template <typename WriteSome>
bool writeEvery(std::string_view bytes, const WriteSome& writeSome,
                const WaitForRoom& waitForRoom = {})
{
    while (!bytes.empty()) {
        const ssize_t written = writeSome(bytes);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0) {
            // A call that takes no byte and reports no error would repeat forever, so it ends the
            // loop as a failure with EIO.
            errno = EIO;
            return false;
        } else if (errno != EINTR && !(errno == EAGAIN && waitForRoom && waitForRoom())) {
            return false;
        }
    }
    return true;
}

} // namespace

bool writeAll(int descriptor, std::string_view bytes)
{
    return writeEvery(bytes, [descriptor](std::string_view left) {
        return ::write(descriptor, left.data(), left.size());
    });
}

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes)
{
    // Views the same bytes as characters, without copying them, to reuse the string overload.
    return writeAll(descriptor,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool sendAll(int socket, std::string_view bytes, int flags, const WaitForRoom& waitForRoom)
{
    return writeEvery(
        bytes,
        [socket, flags](std::string_view left) {
            return ::send(socket, left.data(), left.size(), flags | MSG_NOSIGNAL);
        },
        waitForRoom);
}

} // namespace platform
