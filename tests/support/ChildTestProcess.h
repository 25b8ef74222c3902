#pragma once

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
    // Waits for the child's end: whether it started and its test passed.
    bool succeeded();

private:
    pid_t m_child = 0;
    bool m_succeeded = false;
};

} // namespace qmtest
