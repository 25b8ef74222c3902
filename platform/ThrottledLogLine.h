#pragma once

#include "platform/Log.h"

#include <memory>
#include <string>

namespace platform {

// An error line that a flood may repeat (a datagram or a peer dropped),
// logged at most once a second on the dispatch clock: the first at once, and
// those that come within the second after a line as one line when it is over,
// with how many came since the last line, so the end of a flood is told too.
// What is still held back when the object goes is logged then. Thread-safe.
class ThrottledLogLine {
public:
    ThrottledLogLine(const Logger& log, std::string text);
    ~ThrottledLogLine();
    ThrottledLogLine(const ThrottledLogLine&) = delete;
    ThrottledLogLine& operator=(const ThrottledLogLine&) = delete;

    // One more occurrence.
    void note();

private:
    // Shared with the end of the second, which may come after the object went.
    struct State;

    std::shared_ptr<State> m_state;
};

} // namespace platform
