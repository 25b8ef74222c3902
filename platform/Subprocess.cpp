/*
 * Starts programs in two ways. runSubprocess spawns one with standard input from /dev/null and
 * standard output into a pipe, reads that output under an optional deadline and size limit, and
 * kills and reaps the child whenever it does not end by itself in time; the way it ended and its
 * status or signal fill a SubprocessResult. startDetached forks twice so the program runs orphaned
 * in a new session. It learns whether exec succeeded through a close-on-exec pipe that the child
 * writes its errno into only on failure.
 */
#include "platform/Subprocess.h"

#include "platform/FileDescriptor.h"
#include "platform/SpawnSetup.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares pidfd_open without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll(): -1 without a deadline.
int pollTimeout(const std::optional<Clock::time_point>& deadline)
{
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    // Rounded up and clamped at zero: 0.3 ms left polls for 1 ms, and a deadline already passed
    // polls without waiting.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads until end of file (exited), the deadline (timedOut) or the limit (outputTooLarge).
SubprocessEnd readOutput(int fd, const std::optional<Clock::time_point>& deadline,
                         std::size_t maxOutputBytes, std::string& output)
{
    std::array<char, 65536> buffer;
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, pollTimeout(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return SubprocessEnd::timedOut;
        }
        const ssize_t count = read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // End of file, or a read error, is taken as the program having stopped writing;
        // waitForExit then decides whether it really ended in time.
        if (count <= 0) {
            return SubprocessEnd::exited;
        }
        // The chunk that would pass the limit is dropped, so the output never exceeds
        // maxOutputBytes.
        if (output.size() + static_cast<std::size_t>(count) > maxOutputBytes) {
            return SubprocessEnd::outputTooLarge;
        }
        output.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

// Waits for the end of the process; false when the deadline passes first.
bool waitForExit(pid_t pid, const std::optional<Clock::time_point>& deadline)
{
    if (!deadline) {
        return true;
    }
    FileDescriptor pidfd(pidfd_open(pid, 0));
    if (pidfd.get() < 0) {
        return true; // no way to wait with a deadline: wait without one
    }
    for (;;) {
        pollfd entry{pidfd.get(), POLLIN, 0};
        const int ready = poll(&entry, 1, pollTimeout(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A readable pidfd means the process ended; a poll error is also taken as ended and left
        // to the blocking reap.
        return ready != 0;
    }
}

int reap(pid_t pid)
{
    int status = 0;
    // Blocks until the child ends, retried on EINTR so an interrupting signal does not leave the
    // child unreaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

std::string SubprocessResult::description() const
{
    switch (end) {
    case SubprocessEnd::notStarted:
        // On the failure paths of runSubprocess only code is set, to the errno of pipe2 or
        // posix_spawn, or EINVAL for no arguments.
        return std::string("could not be started (") + std::strerror(code) + ")";
    case SubprocessEnd::exited:
        return "exited with status " + std::to_string(code);
    case SubprocessEnd::signalled:
        return "was killed by signal " + std::to_string(code) + " (" + strsignal(code) + ")";
    case SubprocessEnd::timedOut:
        return "did not end in time";
    case SubprocessEnd::outputTooLarge:
        return "wrote too much output";
    }
    return "ended";
}

SubprocessResult runSubprocess(const std::vector<std::string>& arguments,
                               const SubprocessOptions& options)
{
    SubprocessResult result;
    if (arguments.empty()) {
        result.code = EINVAL;
        return result;
    }

    std::array<int, 2> pipeEnds{};
    // O_CLOEXEC keeps both ends out of programs that other threads start; the child gets the write
    // end only through the dup2 onto standard output.
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        result.code = errno;
        return result;
    }
    FileDescriptor readEnd(pipeEnds[0]);
    FileDescriptor writeEnd(pipeEnds[1]);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.get(), STDOUT_FILENO);
    // Closes in the child every descriptor above standard error, the pipe's own ends included,
    // after the dup2 has copied the write end.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (const int error =
            posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
        error != 0) {
        result.code = error;
        return result;
    }
    // The parent's copy of the write end must go, or the pipe never reaches end of file while this
    // process holds it.
    writeEnd.reset();

    std::optional<Clock::time_point> deadline;
    if (options.timeout) {
        deadline = Clock::now() + *options.timeout;
    }
    result.end = readOutput(readEnd.get(), deadline, options.maxOutputBytes, result.output);
    // Closed output is not an ended process: a program that closes standard output and runs on is
    // waited for only until the deadline.
    if (result.end == SubprocessEnd::exited && !waitForExit(pid, deadline)) {
        result.end = SubprocessEnd::timedOut;
    }
    if (result.end != SubprocessEnd::exited) {
        // Killed first, since the blocking reap would otherwise wait on a program that may never
        // end.
        kill(pid, SIGKILL);
        reap(pid);
        return result;
    }

    const int status = reap(pid);
    if (WIFSIGNALED(status)) {
        result.end = SubprocessEnd::signalled;
        result.code = WTERMSIG(status);
    } else {
        // Not signalled: taken as a normal exit, since waitpid without WUNTRACED reports no
        // stopped child.
        result.code = WEXITSTATUS(status);
    }
    return result;
}

} // namespace platform

namespace platform {
namespace {

// In the forked children only calls that are safe between fork and exec.
[[noreturn]] void execDetached(char* const* argv, int errorPipe)
{
    ::setsid();
    // After setsid the grandchild is not a session leader, so it cannot gain a controlling
    // terminal, and the intermediate child's exit leaves it to be reaped by another process.
    if (::fork() != 0) {
        ::_exit(0); // the intermediate child: its end orphans the program
    }
    // When standard input was closed, open already returns descriptor 0, which needs no dup2.
    const int input = ::open("/dev/null", O_RDONLY);
    if (input >= 0 && input != STDIN_FILENO) {
        ::dup2(input, STDIN_FILENO);
    }
    // Every other descriptor goes; the error pipe closes itself on exec.
    if (errorPipe > STDERR_FILENO + 1) {
        ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(errorPipe) - 1, 0);
    }
    ::close_range(static_cast<unsigned>(errorPipe) + 1, ~0U, 0);
    // Fork and exec keep the parent's blocked signals and ignored dispositions, so both are reset
    // before the exec.
    sigset_t signals;
    sigemptyset(&signals);
    ::sigprocmask(SIG_SETMASK, &signals, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) {
        ::signal(signal, SIG_DFL);
    }
    ::execve(argv[0], argv, environ);
    const int error = errno;
    // The errno reaches the parent through the pipe, whose read end gets these bytes only when
    // exec failed.
    [[maybe_unused]] const auto written = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

} // namespace

DetachedStart startDetached(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        return {false, EINVAL};
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    std::array<int, 2> pipeEnds{};
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        return {false, errno};
    }
    FileDescriptor readEnd(pipeEnds[0]);
    FileDescriptor writeEnd(pipeEnds[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        return {false, errno};
    }
    if (child == 0) {
        execDetached(argv.data(), writeEnd.get());
    }
    writeEnd.reset();
    // Reaps only the intermediate child, which exits at once; the started program itself is never
    // waited for.
    reap(child);
    // The pipe closes unread when the program's exec succeeds.
    int error = 0;
    ssize_t count = 0;
    // Blocks until the grandchild's exec closes the pipe or its error arrives; the parent's and
    // the intermediate child's write ends are already closed.
    while ((count = ::read(readEnd.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    // Anything but a whole errno, end of file included, means the exec succeeded.
    if (count == sizeof error) {
        return {false, error};
    }
    return {true, 0};
}

} // namespace platform
