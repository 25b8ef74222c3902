/*
 * Turns SIGTERM, SIGINT and SIGHUP into the terminationRequested signal on the main thread. The
 * constructor makes a nonblocking pipe whose write end the signal handler writes one byte into; a
 * QSocketNotifier on the read end calls readSignals(), which drains the pipe and emits once. The
 * destructor restores default handling, but only when setup succeeded.
 */
#include "app/shell/TerminationSignals.h"

#include "platform/Log.h"

#include <array>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qm {
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// The write end of the installed object's pipe; the handler only writes to it.
std::atomic<int> signalPipe = -1;

void onSignal(int)
{
    const char byte = 1;
    // The pipe is nonblocking, so a full pipe drops the byte instead of blocking the handler; a
    // byte already waiting still wakes the reader.
    [[maybe_unused]] const auto written = ::write(signalPipe.load(), &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without a pipe no handler is installed, so the signals keep their default action.
        platform::generalLog().error("TerminationSignals: no pipe; signals end the program");
        return;
    }
    m_readEnd = platform::FileDescriptor(ends[0]);
    m_writeEnd = platform::FileDescriptor(ends[1]);
    signalPipe = m_writeEnd.get();
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    // The notifier exists only when the pipe was made and the handlers installed.
    if (!m_notifier) {
        return;
    }
    for (const int signal : kSignals) {
        ::signal(signal, SIG_DFL);
    }
    // Cleared after the default actions are back, so no handler runs with a pipe about to close.
    signalPipe = -1;
}

void TerminationSignals::readSignals()
{
    char bytes[16];
    // Several signals in a row become one emission: all pending bytes are read until the
    // nonblocking pipe is empty.
    while (::read(m_readEnd.get(), bytes, sizeof bytes) > 0) {
    }
    emit terminationRequested();
}

} // namespace qm
