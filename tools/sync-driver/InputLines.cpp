/*
 * Reads standard input on a thread of its own, splits the bytes into lines and hands each line to
 * the line callback. An eventfd lets stop() wake the thread out of poll. The thread starts in the
 * constructor and is joined by stop(), which the destructor calls before it closes the eventfd.
 */
#include "InputLines.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace qmsync {
namespace {

int makeStopSignal()
{
    const int signal = ::eventfd(0, EFD_CLOEXEC);
    if (signal < 0) {
        // Thrown before the thread starts, so no thread is left running.
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    return signal;
}

} // namespace

InputLines::InputLines(std::function<void(std::string)> line, std::function<void()> ended)
    : m_line(std::move(line))
    , m_ended(std::move(ended))
    , m_stop(makeStopSignal())
    , m_thread([this] { read(); })
{
}

InputLines::~InputLines()
{
    stop();
    ::close(m_stop);
}

void InputLines::stop()
{
    if (!m_thread.joinable()) {
        return;
    }
    const std::uint64_t one = 1;
    // Adds 1 to the eventfd counter, which makes it readable and wakes the thread's poll.
    static_cast<void>(::write(m_stop, &one, sizeof one));
    m_thread.join();
}

void InputLines::read()
{
    std::string pending;
    std::array<char, 4096> buffer{};
    std::array<pollfd, 2> watched{{{STDIN_FILENO, POLLIN, 0}, {m_stop, POLLIN, 0}}};
    while (true) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // The stop signal wins over pending input. It returns without delivering a partial line
        // and without calling ended.
        if (watched[1].revents != 0) {
            return;
        }
        const auto count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the input ended and a negative count means a read error. Both leave the loop
        // and go on to the final flush.
        if (count <= 0) {
            break;
        }
        pending.append(buffer.data(), static_cast<std::size_t>(count));
        // Every complete line goes out without its newline. For example, "a\nb" delivers "a" and
        // keeps "b" pending.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            m_line(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    // A last line with no newline is still delivered, before ended.
    if (!pending.empty()) {
        m_line(std::move(pending));
    }
    m_ended();
}

} // namespace qmsync
