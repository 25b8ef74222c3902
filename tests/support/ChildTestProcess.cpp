/*
 * Starts this test program again as a child limited to one test, and lets the parent poll it, wait
 * for it, or bound how long it may run. m_child is the child's pid while it runs, 0 when the spawn
 * failed, and -1 once it has been reaped. reap() stores the outcome in m_succeeded. The
 * destructor's call to succeeded() means the child is always waited for, so it leaves no zombie.
 */
#include "support/ChildTestProcess.h"

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace qmtest {

ChildTestProcess::ChildTestProcess(const std::string& test)
{
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> arguments{const_cast<char*>(executable.c_str()), filter.data(),
                                 alsoDisabled.data(), nullptr};
    if (::posix_spawn(&m_child, executable.c_str(), nullptr, nullptr, arguments.data(), environ) !=
        0) {
        // Zero marks a failed start: started() is false, ended() is true, and succeeded() returns
        // false without waiting.
        m_child = 0;
    }
}

ChildTestProcess::~ChildTestProcess()
{
    succeeded();
}

bool ChildTestProcess::ended()
{
    // A child that never started or was already reaped counts as ended.
    return m_child <= 0 || reap(WNOHANG);
}

bool ChildTestProcess::succeeded()
{
    if (m_child > 0) {
        reap(0);
    }
    return m_succeeded;
}

bool ChildTestProcess::endsWithin(std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_child, SIGKILL);
            reap(0);
            return false;
        }
        // Polls every 20 ms, so a child that has ended is noticed within about that long.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool ChildTestProcess::reap(int options)
{
    int status = 0;
    const pid_t result = ::waitpid(m_child, &status, options);
    if (result == 0) {
        return false; // still running
    }
    // A waitpid error (-1) also lands here and counts as ended and failed.
    m_succeeded = result == m_child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m_child = -1;
    return true;
}

pid_t endedProcessID()
{
    pid_t child = 0;
    char program[] = "/bin/true";
    char* arguments[] = {program, nullptr};
    if (::posix_spawn(&child, program, nullptr, nullptr, arguments, environ) != 0) {
        throw std::runtime_error("cannot start /bin/true");
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace qmtest
