/*
 * Starts a driver program with fork and execve, with its standard input and output both on one end
 * of a Unix socket pair, and exchanges one JSON text per line over the other end. send writes a
 * command and waits, with a deadline, for one answer line. finish sends quit and polls for the
 * process's end. Any failure goes through stopDriver, which kills and collects the process and
 * sets m_pid to -1, so later send calls return a discarded value at once. Bytes read past a
 * newline wait in m_received for the next readLine.
 */
#include "SyncDriverClient.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The parent's own environment, copied for the child because execve takes an explicit list.
extern char** environ;

namespace qmsync {
namespace {

using Clock = std::chrono::steady_clock;

// The environment with the home, the cloud folder and the cloud server replaced.
std::vector<std::string> driverEnvironment(const std::filesystem::path& home,
                                           const std::filesystem::path& cloud,
                                           const std::string& cloudUrl)
{
    // The replaced variables come first, and inherited ones with the same prefixes are skipped
    // below, so each appears once. With an empty cloudUrl, an inherited QUILLMERE_CLOUD_URL is
    // also dropped.
    std::vector<std::string> variables = {"QUILLMERE_HOME=" + home.string(),
                                          "QUILLMERE_CLOUD_DIR=" + cloud.string()};
    if (!cloudUrl.empty()) {
        variables.push_back("QUILLMERE_CLOUD_URL=" + cloudUrl);
    }
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("QUILLMERE_HOME=") &&
            !variable.starts_with("QUILLMERE_CLOUD_DIR=") &&
            !variable.starts_with("QUILLMERE_CLOUD_URL=")) {
            variables.emplace_back(variable);
        }
    }
    return variables;
}

// Exit code for a normal exit, signal number for a killed process, otherwise the raw waitpid
// status.
std::string describeEnd(int status)
{
    if (WIFEXITED(status)) {
        return "status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

std::string seconds(Clock::duration duration)
{
    return std::to_string(std::chrono::duration<double>(duration).count()) + " s";
}

// Clamped to 0..1000 ms, so poll wakes at least once a second to recheck the deadline. A deadline
// 2500 ms away gives waits of 1000, 1000, then 500.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

} // namespace

SyncDriverClient::SyncDriverClient(const std::filesystem::path& program,
                                   const std::filesystem::path& home,
                                   const std::filesystem::path& cloud, const std::string& cloudUrl,
                                   DriverPatience patience)
    : m_patience(patience)
{
    // One socket both ways: the driver's end is its standard input and output.
    int channel[2];
    // SOCK_CLOEXEC closes both socket descriptors in the child at execve. The dup2 copies lack the
    // flag, so only standard input and output stay open there. On failure m_started stays false
    // and m_pid stays -1.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        return;
    }
    // envp points into these strings, so they must live until execve. They are built before fork
    // so the child only calls dup2, execve and _exit.
    auto variables = driverEnvironment(home, cloud, cloudUrl);
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string path = program.string();
    char* arguments[] = {path.data(), nullptr};
    m_pid = fork();
    if (m_pid == 0) {
        dup2(channel[1], STDIN_FILENO);
        dup2(channel[1], STDOUT_FILENO);
        execve(arguments[0], arguments, envp.data());
        // A failed execve ends the child here, and finish reports it as "status 127".
        _exit(127);
    }
    // Without this close, the parent's copy would keep the socket open and a read would never see
    // the driver's end.
    close(channel[1]);
    if (m_pid < 0) {
        close(channel[0]);
        return;
    }
    m_channel = channel[0];
    m_started = true;
}

SyncDriverClient::~SyncDriverClient()
{
    finish();
}

nlohmann::json SyncDriverClient::send(const nlohmann::json& command)
{
    if (m_pid <= 0) {
        return nlohmann::json::value_t::discarded;
    }
    // A failed write usually means the driver went away. Whatever it wrote last is gathered first
    // so the failure text includes it.
    if (!write(command.dump() + "\n")) {
        takeWhatIsLeft();
        stopDriver("it took no command " + command.dump());
        return nlohmann::json::value_t::discarded;
    }
    // With answer 60 s and "timeout": 5, the wait is 65 s. A command without "timeout" adds
    // nothing.
    const auto patience =
        m_patience.answer + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(command.value("timeout", 0.0)));
    std::string line;
    switch (readLine(Clock::now() + patience, line)) {
    case Reading::line:
        // A malformed line yields a discarded value without exceptions, and the driver keeps
        // running with no failure recorded.
        return nlohmann::json::parse(line, nullptr, false);
    case Reading::ended:
        stopDriver("its output ended before it answered " + command.dump());
        break;
    case Reading::late:
        stopDriver("no answer to " + command.dump() + " within " + seconds(patience));
        break;
    }
    return nlohmann::json::value_t::discarded;
}

bool SyncDriverClient::finish()
{
    if (m_pid <= 0) {
        return m_started && m_failure.empty();
    }
    // Its result is ignored. Shutting down the write side gives the driver end of input even if
    // quit was not taken.
    static_cast<void>(write("{\"command\": \"quit\"}\n"));
    shutdown(m_channel, SHUT_WR);
    const auto deadline = Clock::now() + m_patience.exit;
    int status = 0;
    pid_t collected = 0;
    // WNOHANG with 10 ms sleeps keeps the deadline. The loop ends with the pid, -1 on error, or 0
    // after the deadline.
    while ((collected = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (collected == 0) {
        stopDriver("it did not end within " + seconds(m_patience.exit) + " of quit");
        return false;
    }
    m_pid = -1;
    close(m_channel);
    m_channel = -1;
    if (collected < 0) {
        fail("it could not be waited for");
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("it ended with " + describeEnd(status));
    }
    return m_failure.empty();
}

SyncDriverClient::Reading SyncDriverClient::readLine(Clock::time_point deadline, std::string& line)
{
    while (true) {
        // A whole line already buffered is returned before any read. Bytes after its newline stay
        // for the next call.
        if (const auto end = m_received.find('\n'); end != std::string::npos) {
            line = m_received.substr(0, end);
            m_received.erase(0, end + 1);
            return Reading::line;
        }
        if (Clock::now() >= deadline) {
            return Reading::late;
        }
        pollfd watched{m_channel, POLLIN, 0};
        const int ready = poll(&watched, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno != EINTR) {
            return Reading::ended;
        }
        // Both a poll timeout and an interrupted poll go back to the deadline check.
        if (ready <= 0) {
            continue;
        }
        std::array<char, 4096> buffer{};
        const auto count = read(m_channel, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 means the driver closed its end.
        if (count <= 0) {
            return Reading::ended;
        }
        m_received.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

void SyncDriverClient::takeWhatIsLeft()
{
    std::array<char, 4096> buffer{};
    while (true) {
        // MSG_DONTWAIT stops at the first empty read, so a driver still alive cannot block this.
        const auto count = recv(m_channel, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        m_received.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

bool SyncDriverClient::write(const std::string& text)
{
    std::string_view left(text);
    while (!left.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE. The loop resends
        // what a partial send left.
        const auto count = ::send(m_channel, left.data(), left.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        left.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void SyncDriverClient::stopDriver(const std::string& what)
{
    // Blocking waitpid is bounded here, since SIGKILL cannot be caught.
    kill(m_pid, SIGKILL);
    int status = 0;
    const bool collected = waitpid(m_pid, &status, 0) == m_pid;
    m_pid = -1;
    close(m_channel);
    m_channel = -1;
    // If the driver had already ended before the kill, the message says how instead.
    const bool killed = collected && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    fail(what + (killed ? "; it was killed" : "; it had ended with " + describeEnd(status)));
}

void SyncDriverClient::fail(const std::string& what)
{
    // Only the first failure is kept, with what had been received up to then.
    if (m_failure.empty()) {
        m_failure = "qm-sync-driver: " + what +
                    (m_received.empty() ? std::string() : "; it had written: " + m_received);
    }
}

} // namespace qmsync
