#pragma once

#include <chrono>
#include <csignal>
#include <string>

namespace qm {

// How long the compiles of one command may take: QUILLMERE_COMPILE_TIME_LIMIT
// seconds when set and positive, else 120 s (the application waits at most
// 300 s for a reload).
std::chrono::milliseconds compileTimeLimit();

// "The rule list was not compiled within 120 seconds."
std::string compileTimeLimitMessage();

// While it lives, ends the process when compileTimeLimit() has passed: the
// answer line (its newline added) goes to standard output and the process
// exits with status 1. WebKit's compiler cannot be stopped otherwise; some
// lists keep it busy for hours and take gigabytes. It covers the compile
// alone: answers are written once it is gone. When it goes, a signal of its
// timer still pending is dropped and SIGALRM's previous action restored.
// One at a time.
class CompileDeadline {
public:
    explicit CompileDeadline(std::string answerLine);
    ~CompileDeadline();

    CompileDeadline(const CompileDeadline&) = delete;
    CompileDeadline& operator=(const CompileDeadline&) = delete;

private:
    std::string m_answer;
    struct sigaction m_previousAction {};
};

} // namespace qm
