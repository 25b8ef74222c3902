/*
 * Reads a socket into a 64 KiB buffer, feeds each chunk to a line splitter and hands every line it
 * completes to the callback until the socket ends or a line grows too long.
 */
#include "platform/safari/LineStream.h"

#include "platform/safari/ToolbarProtocol.h"

#include <array>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::toolbar_protocol {

LineStreamEnd readLines(int socket, const std::function<void(std::string_view line)>& onLine)
{
    LineSplitter lines;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t count = ::read(socket, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return LineStreamEnd::closed;
        }
        lines.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        while (const auto line = lines.next()) {
            onLine(*line);
        }
        // Lines completed in this read are handed out before a broken state ends the loop.
        if (lines.broken()) {
            return LineStreamEnd::broken;
        }
    }
}

} // namespace platform::toolbar_protocol
