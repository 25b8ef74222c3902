/*
 * Starts a browser-window process, or adopts one already running, and talks to it over a Unix
 * socket. The socket is named by prefix and pid in the browser directory. Commands go out as one
 * JSON object per line, and each answer is read back as one line. m_pid is -1 once the start or
 * connect failed or the window was closed, and close() and the destructor then do nothing. Only a
 * spawned child can be reaped with waitpid. An adopted process is judged gone by its socket file
 * and kill(pid, 0).
 */
#include "tools/browser-window-driver/BrowserWindowClient.h"

#include "platform/Paths.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kConnectTime = std::chrono::seconds(120);
// A window that exits cleanly may still take long: a sanitizer's leak scan of
// the web engine's memory at exit runs for many seconds on a busy machine.
constexpr int kCloseWaits = 1200; // of 50 ms

} // namespace

// Runs host with command appended as its arguments. posix_spawn takes argv[0] as a path without
// searching PATH. On failure m_pid is -1 and no connection is tried.
BrowserWindowClient::BrowserWindowClient(const std::filesystem::path& host,
                                         const std::vector<std::string>& command,
                                         const std::string& socketPrefix)
{
    std::vector<std::string> arguments{host.string()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    // argv points into the strings of arguments, which must stay alive until posix_spawn returns.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return;
    }
    connectControl(socketPrefix);
}

// Adopts a process started elsewhere. m_child is false, so it is never reaped here.
BrowserWindowClient::BrowserWindowClient(pid_t started, const std::string& socketPrefix)
    : m_pid(started)
    , m_child(false)
{
    connectControl(socketPrefix);
}

void BrowserWindowClient::connectControl(const std::string& socketPrefix)
{
    // The socket name carries the pid, so m_pid must be set before this is called.
    m_socketPath = platform::browserDirectory() / (socketPrefix + std::to_string(m_pid) + ".sock");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed sockaddr keeps the last byte of sun_path zero whatever strncpy copies.
    std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof(address.sun_path) - 1);
    const auto deadline = Clock::now() + kConnectTime;
    // Retries every 50 ms for up to 120 seconds, with a fresh socket each time. If the process
    // ends first, m_pid becomes -1. If the deadline passes, m_control stays invalid and m_pid is
    // kept.
    while (Clock::now() < deadline) {
        platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            m_control = std::move(socket);
            return;
        }
        if (ended(m_pid)) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool BrowserWindowClient::ended(pid_t pid) const
{
    if (m_child) {
        // WNOHANG returns at once. When it returns pid, the child has also been reaped.
        return waitpid(pid, nullptr, WNOHANG) == pid;
    }
    // Not ours to reap: gone once it removed its socket and cannot be signalled.
    return !std::filesystem::exists(m_socketPath) && kill(pid, 0) != 0;
}

BrowserWindowClient::~BrowserWindowClient()
{
    close();
}

// Clearing m_pid first makes a second call return true at once. The result is false only when the
// window had to be killed.
bool BrowserWindowClient::close()
{
    if (m_pid <= 0) {
        return true;
    }
    const pid_t pid = m_pid;
    m_pid = -1;
    if (m_control.valid()) {
        // The answer is awaited for at most 10 seconds. The window may close without answering.
        command(Json{{"command", "close"}}, 10);
    }
    // Waits up to 1200 × 50 ms, that is 60 seconds, before SIGKILL.
    for (int waited = 0; waited < kCloseWaits; ++waited) {
        // A window not ours has closed once its socket is gone.
        if (ended(pid) || (!m_child && !std::filesystem::exists(m_socketPath))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    if (m_child) {
        waitpid(pid, nullptr, 0);
    }
    return false;
}

// Bytes after the first newline stay in m_buffered for the next call. The line is returned without
// its "\n". One deadline covers all reads. A timeout, a poll failure or a closed peer gives
// std::nullopt.
std::optional<std::string> BrowserWindowClient::readLine(double timeoutSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (const auto newline = m_buffered.find('\n'); newline != std::string::npos) {
            auto line = m_buffered.substr(0, newline);
            m_buffered.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{m_control.get(), POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t count = recv(m_control.get(), buffer, sizeof(buffer), 0);
        if (count <= 0) {
            return std::nullopt;
        }
        m_buffered.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<std::string> BrowserWindowClient::raw(const std::string& bytes, double timeoutSeconds)
{
    // A partial send counts as failure. MSG_NOSIGNAL makes a write to a closed window fail instead
    // of raising SIGPIPE.
    if (send(m_control.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
        return std::nullopt;
    }
    return readLine(timeoutSeconds);
}

// Every failure, whether no answer or a line that does not parse, becomes an object with an
// "error" key, so callers check one shape. Parsing is done without exceptions.
BrowserWindowClient::Json BrowserWindowClient::command(const Json& command, double timeoutSeconds)
{
    const auto line = raw(command.dump() + "\n", timeoutSeconds);
    if (!line) {
        return Json{{"error", "no answer"}};
    }
    auto answer = Json::parse(*line, nullptr, false);
    return answer.is_discarded() ? Json{{"error", "not JSON: " + *line}} : answer;
}

} // namespace qm
