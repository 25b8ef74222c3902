/*
 * Sends one message on a connection and records, under a mutex, which handler ran, how often and
 * whether on the connection's queue; a semaphore lets the test wait up to 30 seconds. Helpers also
 * drain an invalidated connection, wait for a process to be reaped and count open descriptors.
 */
#include "support/XpcCall.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

constexpr double kPatienceSeconds = 30;

} // namespace

XpcCall::XpcCall(platform::xpc::Connection& connection)
    : m_connection(connection)
{
}

template <typename Change> void XpcCall::record(Change change)
{
    {
        std::lock_guard lock(m_mutex);
        change(m_outcome);
        ++m_outcome.calls;
        // Stays true only while every handler call so far ran on the connection's queue; one call
        // elsewhere clears it for good.
        m_outcome.onConnectionQueue =
            m_outcome.onConnectionQueue && m_connection.queue().isCurrent();
    }
    // Signalled after the record is made and the lock released, so wait() returns with this call
    // already in the outcome.
    m_done.signal();
}

void XpcCall::send(std::string_view selector, std::vector<platform::xpc::Value> arguments)
{
    m_connection.send(
        selector, std::move(arguments),
        [this](std::vector<platform::xpc::Value> values) {
            record([&](XpcOutcome& outcome) { outcome.reply = std::move(values); });
        },
        [this](platform::xpc::ConnectionError error) {
            record([&](XpcOutcome& outcome) { outcome.error = error; });
        });
}

XpcOutcome XpcCall::wait()
{
    EXPECT_TRUE(m_done.wait(kPatienceSeconds)) << "no handler ran";
    return now();
}

XpcOutcome XpcCall::now()
{
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

XpcOutcome sendAndWait(platform::xpc::Connection& connection, std::string_view selector,
                       std::vector<platform::xpc::Value> arguments)
{
    XpcCall call(connection);
    call.send(selector, std::move(arguments));
    auto outcome = call.wait();
    EXPECT_TRUE(outcome.onConnectionQueue);
    return outcome;
}

void finishConnection(platform::xpc::Connection& connection)
{
    connection.invalidate();
    platform::Semaphore drained(0);
    // Per the header, the handlers queued before this block run first, so its signal means they
    // have all run.
    connection.queue().async([&] { drained.signal(); });
    EXPECT_TRUE(drained.wait(kPatienceSeconds));
}

bool reaped(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Loops while the pid still answers signal 0 or fails with an error other than ESRCH; only
    // ESRCH counts as gone.
    while (::kill(pid, 0) == 0 || errno != ESRCH) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t openDescriptorCount()
{
    std::size_t count = 0;
    // The listing includes the descriptor the iteration itself holds open, so only the difference
    // between two counts is meaningful.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

} // namespace qmtest
