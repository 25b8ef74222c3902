#pragma once

#include "platform/PooledSerialQueue.h"
#include "platform/xpc/ConnectionError.h"
#include "platform/xpc/Interface.h"
#include "platform/xpc/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::xpc {

class FrameSocket;

// A client's connection to a service: a helper executable, named by the last
// component of the service name ("com.example.ArchiveReader" runs
// Bundle::helperExecutable("ArchiveReader"), so QUILLMERE_LIBEXEC picks it).
// The service process is started on the first message and started again
// for a message after it ended; it is reaped when it ends.
//
// Every message gets exactly one of its two handlers, on the connection's
// serial queue: the reply, once its frame is read (a service that ends right
// after replying causes no error), or the error. A reply that does not match
// the operation's reply values (their kinds and allowed classes) is the
// error replyInvalid and breaks off that service process: its other messages
// get interrupted. invalidate() and destruction end the process and fail
// pending and later messages with invalidated. How each process ended is
// logged ("xpc", debug).
class Connection {
public:
    using ReplyHandler = std::function<void(std::vector<Value>)>;
    using ErrorHandler = std::function<void(ConnectionError)>;

    explicit Connection(std::string serviceName);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& serviceName() const { return m_serviceName; }
    // The operations of the service and the classes they carry.
    void setRemoteInterface(Interface interface);
    // Replaces the classes allowed in one value of an operation's reply;
    // false when the interface has no such object value.
    [[nodiscard]] bool setReplyClasses(std::string_view selector, std::size_t argument,
                                       std::vector<std::string> classes);

    // Sends an operation of the remote interface from any thread; returns at once.
    void send(std::string_view selector, std::vector<Value> arguments, ReplyHandler reply,
              ErrorHandler error);

    // Ends the connection: the service's socket is shut, the process reaped.
    // Any thread, also one of the connection's handlers; at most once matters.
    void invalidate();

    // The process of the service while it runs, else 0.
    pid_t processIdentifier();

    // The serial queue of the handlers.
    PooledSerialQueue& queue() { return m_queue; }

private:
    struct Pending {
        std::string selector;
        ReplyHandler reply;
        ErrorHandler error;
    };
    // One run of the service: its process, socket and reading thread.
    struct ServiceProcess;

    std::unique_ptr<ServiceProcess> startService();
    void read(ServiceProcess& process);
    // What one frame of the service is; false when it breaks the connection.
    bool deliver(std::vector<std::uint8_t> bytes, std::vector<FileDescriptor> descriptors,
                 std::uint64_t& failedIdentifier);
    // After the service process ended: its messages fail, it is reaped.
    void serviceEnded(ServiceProcess& process, std::uint64_t failedIdentifier);
    void fail(Pending pending, ConnectionError error);

    const std::string m_serviceName;
    PooledSerialQueue m_queue;

    std::mutex m_mutex;
    Interface m_interface;
    std::map<std::uint64_t, Pending> m_pending;
    std::uint64_t m_nextIdentifier = 1;
    bool m_invalidated = false;
    // The current run of the service; last, so its thread ends first.
    std::unique_ptr<ServiceProcess> m_process;
};

} // namespace platform::xpc
