#include "BrowserHostFixture.h"
#include "platform/Bundle.h"
#include "platform/safari/BrowserHostProtocol.h"
#include "support/Polling.h"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

using platform::browser_host::ErrorCode;

// Twenty thousand rules of filters of their own: WebKit takes many times the
// tests' time limit over them.
std::string slowList()
{
    std::string list = "[";
    for (int index = 0; index < 20'000; ++index) {
        const auto number = std::to_string(index);
        list += index == 0 ? "" : ",";
        list += R"({"trigger":{"url-filter":"^https?://host)";
        list += number;
        list += R"(\\.example\\.com/path[0-9]+/ad)";
        list += number;
        list += R"("},"action":{"type":"block"}})";
    }
    return list + "]";
}

class CommandBoundsTest : public qmtest::BrowserHostFixture {};

// A limit of a millisecond: no build, however fast, compiles or checks the
// list within it. The answer names the limit in whole seconds.
TEST_F(CommandBoundsTest, CompilesEndWithinTheTimeLimitAndSaySo)
{
    setEnvironment("QUILLMERE_COMPILE_TIME_LIMIT", "0.001");
    const auto list = writeFile("slow.json", slowList());
    for (const auto* command : {"compile", "check"}) {
        SCOPED_TRACE(command);
        const auto run = runHost({command, list.string()});
        EXPECT_EQ(run.output, "ERROR The rule list was not compiled within 1 second.\n");
        EXPECT_EQ(run.code, 1);
    }

    serve(list);
    const auto error = reload();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, static_cast<long>(ErrorCode::browserFailed));
    EXPECT_EQ(error->message, "The rule list was not compiled within 1 second.");
    EXPECT_EQ(appliedList(), std::nullopt);
}

// The host's main thread is blocked writing to its standard output.
bool isBlockedWritingItsAnswer(pid_t host)
{
    std::ifstream syscall("/proc/" + std::to_string(host) + "/syscall");
    std::string number;
    std::string descriptor;
    syscall >> number >> descriptor;
    return number == std::to_string(SYS_write) && descriptor == "0x1";
}

// Whether the process has a handler of its own for the signal.
bool catches(pid_t process, int signal)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:")) {
            const auto caught =
                std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
            return (caught >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

// The host run with its standard output on a pipe the test holds full: the
// answer waits until the test reads it. What it printed and its exit status.
struct HeldRun {
    std::string output;
    int status = -1;
    // The host caught SIGALRM (its deadline armed) while it wrote its answer.
    bool deadlineArmedWhileAnswering = true;
};

HeldRun runHostWithAnswerHeld(const std::vector<std::string>& arguments)
{
    std::array<int, 2> pipeEnds{};
    EXPECT_EQ(::pipe2(pipeEnds.data(), O_CLOEXEC), 0);
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
    std::size_t filler = 0;
    for (const char byte = '.'; ::write(pipeEnds[1], &byte, 1) == 1;) {
        ++filler;
    }
    ::fcntl(pipeEnds[1], F_SETFL, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const auto host = platform::Bundle::helperExecutable(platform::browser_host::kExecutableName);
    std::vector<std::string> all{host.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    HeldRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start the host";
        ::close(pipeEnds[0]);
        return run;
    }
    EXPECT_TRUE(qmtest::pollUntil([pid] { return isBlockedWritingItsAnswer(pid); }));
    run.deadlineArmedWhileAnswering = catches(pid, SIGALRM);
    std::string read;
    char buffer[4096];
    for (ssize_t count = 0; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        read.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    EXPECT_EQ(::waitpid(pid, &run.status, 0), pid);
    run.output = read.substr(std::min(filler, read.size()));
    return run;
}

// A compile that ended in time is answered whatever the time its answer
// takes to write: the deadline covers the compile only.
TEST_F(CommandBoundsTest, TheDeadlineEndsBeforeTheAnswerIsWritten)
{
    const auto list =
        writeFile("one.json", R"([{"trigger":{"url-filter":"ad"},"action":{"type":"block"}}])");
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {{"compile", "OK 1\n"}, {"check", "OK\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto run = runHostWithAnswerHeld({c.command, list.string()});
        EXPECT_FALSE(run.deadlineArmedWhileAnswering);
        EXPECT_EQ(run.output, c.answer);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    }
}

// The children of this process's threads, orphans taken over included.
std::set<pid_t> children()
{
    std::set<pid_t> found;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid = 0; list >> pid;) {
            found.insert(pid);
        }
    }
    return found;
}

bool hasChildren(pid_t pid)
{
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream list(task.path() / "children");
        if (pid_t child = 0; list >> child) {
            return true;
        }
    }
    return false;
}

// The orphans of a killed caller come to this process, which can then tell
// how they ended.
class OrphansReaped {
public:
    OrphansReaped() { m_set = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~OrphansReaped()
    {
        for (const pid_t pid : children()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    OrphansReaped(const OrphansReaped&) = delete;
    OrphansReaped& operator=(const OrphansReaped&) = delete;

    bool isSet() const { return m_set; }

private:
    bool m_set = false;
};

// A reload whose extension never answers would hold the browser for the
// extension's whole time-out; killed, its caller takes the browser with it.
TEST_F(CommandBoundsTest, ACommandEndsWithItsCaller)
{
    setEnvironment("QMTEST_EXTENSION_BEHAVIOUR", "silent");
    setEnvironment("QUILLMERE_EXTENSION_TIMEOUT", "3600");
    const OrphansReaped reaped;
    ASSERT_TRUE(reaped.isSet());

    // The caller: a shell that starts the browser and prints its process id.
    std::array<int, 2> pipeEnds{};
    ASSERT_EQ(::pipe(pipeEnds.data()), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const auto host = platform::Bundle::helperExecutable(platform::browser_host::kExecutableName);
    std::vector<std::string> arguments = {"/bin/sh", "-c",
                                          "\"$0\" reload-content-blocker \"$1\" & echo $!; wait",
                                          host.string(), qmtest::kContentBlocker};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t caller = 0;
    const int spawned = posix_spawn(&caller, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    ASSERT_EQ(spawned, 0);
    std::string line;
    for (char c = 0; ::read(pipeEnds[0], &c, 1) == 1 && c != '\n';) {
        line += c;
    }
    ::close(pipeEnds[0]);
    const pid_t browser = static_cast<pid_t>(std::stol(line));
    // The browser has asked the extension, which never answers.
    ASSERT_TRUE(qmtest::pollUntil([&] { return hasChildren(browser); }));

    ASSERT_EQ(::kill(caller, SIGKILL), 0);
    ASSERT_EQ(::waitpid(caller, nullptr, 0), caller);

    // A bound against a hang, not a wait for time: the browser ends at once.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, browser, 0));
    ASSERT_GE(pidfd, 0);
    pollfd entry{pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 60'000), 1) << "the browser outlived its caller";
    ::close(pidfd);
    int status = 0;
    ASSERT_EQ(::waitpid(browser, &status, 0), browser);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

} // namespace
