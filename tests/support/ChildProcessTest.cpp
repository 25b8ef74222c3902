/*
 * Runs this same executable again as a child limited to one test, blocks until it ends, and
 * reports success only when it exits normally with status 0.
 */
#include "support/ChildProcessTest.h"

#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace qmtest {

bool runTestInChildProcess(const std::string& test)
{
    // Resolving /proc/self/exe gives this program's own binary, so this needs a mounted procfs.
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> arguments{const_cast<char*>(executable.c_str()), filter.data(),
                                 alsoDisabled.data(), nullptr};
    pid_t child = 0;
    // A failed spawn counts as a failed test rather than throwing.
    if (::posix_spawn(&child, executable.c_str(), nullptr, nullptr, arguments.data(), environ) !=
        0) {
        return false;
    }
    int status = 0;
    // A child ended by a signal fails WIFEXITED and so counts as failed.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace qmtest
