#pragma once

#include <functional>
#include <string>
#include <thread>

namespace qmsync {

// Reads standard input's lines on a thread of its own and hands each, without
// its newline, to `line`; `ended` follows the last line when the input ends.
// stop() ends the reading early (no `ended` then) and waits for the thread;
// neither callback runs once stop() or the destructor has returned.
class InputLines {
public:
    InputLines(std::function<void(std::string)> line, std::function<void()> ended);
    ~InputLines();
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    void stop();

private:
    void read();

    std::function<void(std::string)> m_line;
    std::function<void()> m_ended;
    // Signalled by stop(): the reading thread waits on it and on the input.
    int m_stop = -1;
    // Last: it uses the members above.
    std::thread m_thread;
};

} // namespace qmsync
