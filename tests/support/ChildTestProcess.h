#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

namespace qmtest {

// This test program run again as a child process with only the given test
// (disabled tests included), in this process's environment; it runs while
// the parent goes on.
class ChildTestProcess {
public:
    explicit ChildTestProcess(const std::string& test);
    // Waits for the child when nobody did.
    ~ChildTestProcess();
    ChildTestProcess(const ChildTestProcess&) = delete;
    ChildTestProcess& operator=(const ChildTestProcess&) = delete;

    bool started() const { return m_child > 0; }
    // The running child's process id (to signal it); 0 or less when none runs.
    pid_t pid() const { return m_child; }
    // Without waiting: whether the child has ended (then succeeded() says how).
    bool ended();
    // Waits for the child's end: whether it started and its test passed.
    bool succeeded();
    // Waits for the child's end, at most `patience` (a bound against a hang,
    // after which the child is killed): whether it ended by itself.
    bool endsWithin(std::chrono::seconds patience);

private:
    // Collects the child's end; false while it still runs (WNOHANG).
    bool reap(int options);

    pid_t m_child = 0;
    bool m_succeeded = false;
};

// The id of a process that has just ended (and is reaped): what a killed
// process's leftovers are named after.
pid_t endedProcessID();

} // namespace qmtest
