/*
 * Asks every browser window of this user, through its control socket, to apply the stored settings
 * again, and counts the confirmations. tellWindowsToApply lists the socket folder, and ask
 * connects to each window-*.sock file and sends it the apply line. All those sockets are then
 * polled together until each has sent a full line, closed or failed, or until the one shared
 * deadline passes.
 */
#include "browser-host/WindowNotifier.h"

#include "platform/FileDescriptor.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kApplyLine = "{\"command\":\"apply\"}\n";

struct WaitingWindow {
    platform::FileDescriptor socket;
    std::string answer;
};

bool isWindowSocketName(const std::string& name)
{
    return name.starts_with(kWindowSocketPrefix) && name.ends_with(".sock");
}

// A connected socket to the window, with the request sent; none for a window
// that is gone (its file is removed) or a file that is not ours.
std::optional<WaitingWindow> ask(const std::filesystem::path& path)
{
    struct stat status {};
    // lstat does not follow links, so links are skipped, and so are sockets owned by other users.
    if (lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        status.st_uid != getuid()) {
        return std::nullopt;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit in sun_path together with its terminating zero.
    if (path.string().size() >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    std::strcpy(address.sun_path, path.c_str());
    platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        // Refused means nothing listens on the file any more, so the leftover file is removed;
        // other failures keep it.
        if (errno == ECONNREFUSED) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        return std::nullopt;
    }
    // MSG_NOSIGNAL turns a peer that has closed into an error rather than a SIGPIPE; a partial
    // send also drops the window.
    if (::send(socket.get(), kApplyLine.data(), kApplyLine.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(kApplyLine.size())) {
        return std::nullopt;
    }
    return WaitingWindow{std::move(socket), {}};
}

} // namespace

std::filesystem::path controlSocketDirectory()
{
    return platform::socketDirectory(platform::browserDirectory());
}

std::filesystem::path windowControlSocket(int pid)
{
    return controlSocketDirectory() /
           (std::string(kWindowSocketPrefix) + std::to_string(pid) + ".sock");
}

int tellWindowsToApply(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    std::vector<WaitingWindow> waiting;
    std::error_code error;
    // A missing folder ends the loop without throwing, and the result is then 0.
    for (const auto& entry : std::filesystem::directory_iterator(controlSocketDirectory(), error)) {
        if (isWindowSocketName(entry.path().filename().string())) {
            if (auto window = ask(entry.path())) {
                waiting.push_back(std::move(*window));
            }
        }
    }
    int answered = 0;
    while (!waiting.empty()) {
        // Rounding up keeps a last fraction of a millisecond from counting as timed out: 0.4 ms
        // left becomes a 1 ms poll.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            platform::generalLog().error("A browser window did not apply the change in time");
            break;
        }
        std::vector<pollfd> entries;
        for (const auto& window : waiting) {
            entries.push_back(pollfd{window.socket.get(), POLLIN, 0});
        }
        // An interrupted poll goes round again with the time then left; any other failure stops
        // waiting for every window.
        if (poll(entries.data(), entries.size(), static_cast<int>(left.count())) < 0 &&
            errno != EINTR) {
            break;
        }
        // Going backwards means that erasing waiting[index] leaves the lower indexes still
        // matching entries.
        for (std::size_t index = entries.size(); index-- > 0;) {
            if (!entries[index].revents) {
                continue;
            }
            auto& window = waiting[index];
            char buffer[4096];
            const ssize_t count = recv(window.socket.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
            if (count > 0) {
                window.answer.append(buffer, static_cast<std::size_t>(count));
                // Only a newline makes an answer, whatever the line says; a reply split over
                // several reads waits for more.
                if (window.answer.find('\n') == std::string::npos) {
                    continue;
                }
                ++answered;
            } else if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            // Reached after a full line, at end of file, or on a hard error; only the first of
            // these was counted.
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
    return answered;
}

} // namespace qm
