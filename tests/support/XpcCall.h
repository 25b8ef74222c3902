#pragma once

#include "platform/Semaphore.h"
#include "platform/xpc/Connection.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qmtest {

// What became of one message sent on a connection: its handlers' calls.
struct XpcOutcome {
    std::optional<std::vector<platform::xpc::Value>> reply;
    std::optional<platform::xpc::ConnectionError> error;
    int calls = 0;
    bool onConnectionQueue = true;
};

// One message and the record of its handlers. The connection must outlive
// the handlers' calls.
class XpcCall {
public:
    explicit XpcCall(platform::xpc::Connection& connection);

    void send(std::string_view selector, std::vector<platform::xpc::Value> arguments = {});
    // The outcome once a handler ran (a test failure when none ran in time).
    XpcOutcome wait();
    XpcOutcome now();

private:
    template <typename Change> void record(Change change);

    platform::xpc::Connection& m_connection;
    std::mutex m_mutex;
    XpcOutcome m_outcome;
    platform::Semaphore m_done{0};
};

// Sends and waits; also checks that the handler ran on the connection's queue.
XpcOutcome sendAndWait(platform::xpc::Connection& connection, std::string_view selector,
                       std::vector<platform::xpc::Value> arguments = {});

// Invalidates the connection and waits until the handlers queued before ran,
// so that any second call of a handler would have shown.
void finishConnection(platform::xpc::Connection& connection);

// Whether the process is gone and reaped within half a minute (a zombie
// still answers signal 0).
bool reaped(pid_t pid);

std::size_t openDescriptorCount();

} // namespace qmtest
