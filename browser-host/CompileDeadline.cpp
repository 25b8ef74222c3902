/*
 * Sets a one-shot limit on a compile that cannot be interrupted. The constructor points a
 * file-scope pointer at the prepared answer, installs a SIGALRM handler and arms ITIMER_REAL for
 * compileTimeLimit(). If the timer fires, the handler writes the answer to standard output and
 * ends the process with status 1. The destructor disarms the timer, drops a pending signal and
 * restores the previous action. The single global pointer allows only one live deadline at a time.
 */
#include "browser-host/CompileDeadline.h"

#include "browser-host/EnvironmentSeconds.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sys/time.h>
#include <unistd.h>

namespace qm {
namespace {

// The answer the signal handler writes; set before the timer is armed.
const std::string* g_answer = nullptr;

void answerAndExit(int)
{
    // Only write and _exit run inside the handler. The loop resumes after partial writes and gives
    // up on an error or a zero-byte write, then exits either way.
    const char* data = g_answer->data();
    std::size_t left = g_answer->size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written <= 0) {
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::_exit(1);
}

void setTimer(std::chrono::microseconds after)
{
    // it_interval stays zero, so the timer fires at most once, and a zero value disarms it. For
    // example, 120 000 ms becomes 120 s and 0 µs.
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(after.count() / 1'000'000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(after.count() % 1'000'000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

} // namespace

std::chrono::milliseconds compileTimeLimit()
{
    return environmentSeconds("QUILLMERE_COMPILE_TIME_LIMIT", std::chrono::milliseconds(120'000),
                              std::chrono::seconds(86'400));
}

std::string compileTimeLimitMessage()
{
    const double seconds = std::chrono::duration<double>(compileTimeLimit()).count();
    // Rounds up, so 0.4 s reads "1 second." and 90.2 s reads "91 seconds.".
    const auto whole = static_cast<long long>(std::ceil(seconds));
    return "The rule list was not compiled within " + std::to_string(whole) +
           (whole == 1 ? " second." : " seconds.");
}

CompileDeadline::CompileDeadline(std::string answerLine)
    : m_answer(std::move(answerLine) + '\n')
{
    // Set before the handler is installed and the timer armed, so the handler never reads a null
    // pointer.
    g_answer = &m_answer;
    struct sigaction action {};
    action.sa_handler = answerAndExit;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &m_previousAction);
    setTimer(std::chrono::duration_cast<std::chrono::microseconds>(compileTimeLimit()));
}

CompileDeadline::~CompileDeadline()
{
    // Disarming comes first, so no new signal arrives while the actions are swapped.
    setTimer(std::chrono::microseconds(0));
    // Ignoring the signal drops one the timer sent that is still pending, so
    // that the action restored does not meet it.
    ::signal(SIGALRM, SIG_IGN);
    ::sigaction(SIGALRM, &m_previousAction, nullptr);
    g_answer = nullptr;
}

} // namespace qm
