#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace platform {

// Writes every byte to the descriptor with write(2), again after an
// interruption. False on a failure, errno set (EIO when the descriptor took
// no byte).
[[nodiscard]] bool writeAll(int descriptor, std::string_view bytes);
[[nodiscard]] bool writeAll(int descriptor, std::span<const std::uint8_t> bytes);

// Waits until a socket that took no more bytes has room; false (a deadline
// passed) ends the send as failed.
using WaitForRoom = std::function<bool()>;

// The same with send(2) and the flags, MSG_NOSIGNAL added, so that a peer
// that is gone is a failure (EPIPE), not a signal. A socket that takes no
// more now (EAGAIN) fails the send unless waitForRoom finds room.
[[nodiscard]] bool sendAll(int socket, std::string_view bytes, int flags = 0,
                           const WaitForRoom& waitForRoom = {});

} // namespace platform
