/*
 * Exercises runSubprocess and startDetached. runSubprocess runs a program from an argument vector
 * and reports how it ended (exited, signalled, notStarted, timedOut or outputTooLarge), a code,
 * the captured standard output and a readable description. Its optional second argument carries a
 * time-out and an output byte limit. startDetached launches a program without waiting for it. The
 * tests run real system programs under /bin and /usr/bin.
 */
#include "platform/Subprocess.h"

#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::runSubprocess;
using platform::SubprocessEnd;
using namespace std::chrono_literals;

TEST(SubprocessTest, EndsAreReported)
{
    struct Case {
        std::vector<std::string> arguments;
        SubprocessEnd end;
        int code;
        std::string output;
        std::string description;
    };
    // The code is the exit status, the signal number or the errno of the failed start, depending
    // on the end, and description() spells out each one.
    const Case cases[] = {
        {{"/bin/echo", "one two", "three"},
         SubprocessEnd::exited,
         0,
         "one two three\n",
         "exited with status 0"},
        {{"/bin/sh", "-c", "printf partial; exit 3"},
         SubprocessEnd::exited,
         3,
         "partial",
         "exited with status 3"},
        {{"/bin/sh", "-c", "kill -SEGV $$"},
         SubprocessEnd::signalled,
         SIGSEGV,
         "",
         "was killed by signal 11 (Segmentation fault)"},
        {{"/nonexistent/program"},
         SubprocessEnd::notStarted,
         ENOENT,
         "",
         "could not be started (No such file or directory)"},
        // Standard input is empty.
        {{"/bin/cat"}, SubprocessEnd::exited, 0, "", "exited with status 0"},
    };
    for (const auto& c : cases) {
        const auto result = runSubprocess(c.arguments);
        EXPECT_EQ(result.end, c.end) << c.arguments[0];
        EXPECT_EQ(result.code, c.code) << c.arguments[0];
        EXPECT_EQ(result.output, c.output) << c.arguments[0];
        EXPECT_EQ(result.description(), c.description) << c.arguments[0];
    }
}

TEST(SubprocessTest, ArgumentsReachTheProgramUnchanged)
{
    // sh takes the element after the script as $0, so only the four after it reach "$@". The
    // space, $HOME, the semicolon and the quotes come back literally, so no shell reinterprets the
    // vector.
    const auto result = runSubprocess(
        {"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "$HOME", "; rm -rf /", "'\""});
    EXPECT_EQ(result.output, "a b|$HOME|; rm -rf /|'\"|");
}

TEST(SubprocessTest, ProgramThatRunsTooLongIsKilled)
{
    // 100 ms is far below the 30 s sleep, so only the time-out can end this run.
    const auto result = runSubprocess({"/bin/sleep", "30"}, {100ms});
    EXPECT_EQ(result.end, SubprocessEnd::timedOut);
}

TEST(SubprocessTest, ProgramThatClosesItsOutputButRunsOnIsKilled)
{
    const qmtest::TempDir folder;
    const auto closed = folder.path() / "closed";
    // The program leaves the file once its output is closed. A run whose
    // time-out came before that is repeated with twice the time.
    for (auto timeout = 250ms;; timeout *= 2) {
        // The script prints x, closes its output, creates the file named by $0 and sleeps. Closed
        // output must not end the wait, so the program is still killed at the deadline and x is
        // kept.
        const auto result = runSubprocess(
            {"/bin/sh", "-c", "printf x; exec >&-; : > \"$0\"; exec sleep 60", closed.string()},
            {timeout});
        ASSERT_EQ(result.end, SubprocessEnd::timedOut);
        if (std::filesystem::exists(closed)) {
            EXPECT_EQ(result.output, "x");
            break;
        }
        // Time-outs double 250 ms, 500 ms, 1 s and so on; a run at 16 s that still missed the file
        // ends the test.
        ASSERT_LT(timeout, 16s) << "the program never closed its output in time";
    }
}

TEST(SubprocessTest, OutputBeyondTheLimitStopsTheProgram)
{
    // No time-out and a 4096-byte limit; yes writes without end, so only the limit stops it, and
    // the kept output stays within the limit.
    const auto result = runSubprocess({"/usr/bin/yes"}, {std::nullopt, 4096});
    EXPECT_EQ(result.end, SubprocessEnd::outputTooLarge);
    EXPECT_LE(result.output.size(), 4096u);
}

TEST(SubprocessTest, OnlyTheStandardDescriptorsAreInherited)
{
    // Opened without close-on-exec, so it would reach the child unless runSubprocess closes every
    // descriptor above 2 itself.
    const int leaked = open("/dev/null", O_RDONLY); // without O_CLOEXEC
    ASSERT_GE(leaked, 0);
    const auto result = runSubprocess({"/bin/ls", "/proc/self/fd"});
    close(leaked);
    // 3 is the folder ls itself reads.
    EXPECT_EQ(result.output, "0\n1\n2\n3\n");
}

TEST(SubprocessTest, IgnoredSignalsAreResetForTheProgram)
{
    // An ignored signal stays ignored across exec; without a reset the shell's kill -PIPE would do
    // nothing. The old handler is restored before the checks.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const auto result = runSubprocess({"/bin/sh", "-c", "kill -PIPE $$"});
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(result.end, SubprocessEnd::signalled);
    EXPECT_EQ(result.code, SIGPIPE);
}

TEST(SubprocessTest, ADetachedProgramRunsOutsideThisProcess)
{
    const qmtest::TempDir folder;
    const auto written = folder.path() / "parent";
    // Writing to .partial and renaming means the file, once present, holds the whole number.
    const auto start = platform::startDetached(
        {"/bin/sh", "-c", "echo $PPID > \"$0.partial\" && mv \"$0.partial\" \"$0\"",
         written.string()});

    ASSERT_TRUE(start.started);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Polls every 10 ms for up to 60 s; if the file never appears, the read below fails the test.
    while (!std::filesystem::exists(written) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    std::ifstream stream(written);
    pid_t parent = 0;
    ASSERT_TRUE(stream >> parent);
    EXPECT_NE(parent, ::getpid());
}

TEST(SubprocessTest, ADetachedProgramThatCannotRunReportsWhy)
{
    const auto start = platform::startDetached({"/nonexistent/program", "quillmere://status"});

    EXPECT_FALSE(start.started);
    // The errno of the failed exec comes back to the caller, and an empty argument vector starts
    // nothing.
    EXPECT_EQ(start.error, ENOENT);
    EXPECT_FALSE(platform::startDetached({}).started);
}

} // namespace
