#pragma once

#include <functional>
#include <string_view>

namespace platform::toolbar_protocol {

enum class LineStreamEnd {
    closed, // end of file or a read error
    broken, // a line over kMaxFrameBytes
};

// Reads the socket until it ends, handing each whole line (without its
// newline) to onLine on the calling thread.
LineStreamEnd readLines(int socket, const std::function<void(std::string_view line)>& onLine);

} // namespace platform::toolbar_protocol
