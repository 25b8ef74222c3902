#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a program run by runSubprocess ended.
enum class SubprocessEnd {
    notStarted,     // code: the errno of the failed start
    exited,         // code: the exit status
    signalled,      // code: the signal number
    timedOut,       // killed when the time-out passed
    outputTooLarge, // killed when its output passed the limit
};

struct SubprocessResult {
    SubprocessEnd end = SubprocessEnd::notStarted;
    int code = 0;
    std::string output; // everything it wrote to its standard output

    bool succeeded() const { return end == SubprocessEnd::exited && code == 0; }
    // "exited with status 3", "was killed by signal 11 (Segmentation fault)", ...
    std::string description() const;
};

struct SubprocessOptions {
    // Killed with SIGKILL when it has not ended by then.
    std::optional<std::chrono::milliseconds> timeout;
    std::size_t maxOutputBytes = std::numeric_limits<std::size_t>::max();
};

// Runs arguments[0] (a path; no shell, no PATH search) with the arguments and
// this process's environment, standard input from /dev/null, standard error
// shared, standard output collected, no other descriptors and default signal
// handling; blocks until it ends.
SubprocessResult runSubprocess(const std::vector<std::string>& arguments,
                               const SubprocessOptions& options = {});

// Starts arguments[0] (a path; no shell, no PATH search) with the arguments
// and this process's environment in a session of its own, standard input from
// /dev/null, standard output and error shared, no other descriptors and
// default signal handling, and returns without waiting for it: it outlives
// this process and is never this process's child. Whether it was started
// (its program found and run); the errno of the failure when not.
struct DetachedStart {
    bool started = false;
    int error = 0;
};
DetachedStart startDetached(const std::vector<std::string>& arguments);

} // namespace platform
