/*
 * Sends requests to a helper service process over a frame socket and delivers replies and errors
 * on the connection's queue. send checks the arguments against the remote interface, assigns an
 * identifier and records a Pending entry, starting the service when no run is live or the last one
 * closed. Each run has its own reader thread, which decodes replies, checks them against the
 * interface and queues the reply handler. When a run ends, serviceEnded fails that run's pending
 * messages, then kills and reaps the process. After invalidate, every pending and later send fails
 * with invalidated.
 */
#include "platform/xpc/Connection.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Subprocess.h"
#include "platform/xpc/FrameSocket.h"
#include "platform/xpc/Message.h"
#include "platform/xpc/ServiceLaunch.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace platform::xpc {
namespace {

const Logger& xpcLog()
{
    static const Logger log("xpc");
    return log;
}

// "com.example.Service" -> "Service"; nothing that is not a plain file name.
std::optional<std::string> executableName(std::string_view serviceName)
{
    // Only the part after the last dot is used, so "a.b." gives an empty name and is refused.
    const auto dot = serviceName.rfind('.');
    const auto name = dot == std::string_view::npos ? serviceName : serviceName.substr(dot + 1);
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(name);
}

// How the process ended, for the log.
SubprocessResult reap(pid_t pid)
{
    int status = 0;
    // Only EINTR is retried; any other failure leaves status 0, which reads as exit code 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        return {SubprocessEnd::signalled, WTERMSIG(status), {}};
    }
    return {SubprocessEnd::exited, WEXITSTATUS(status), {}};
}

// No identifier is 0: it marks "no message" in the reading thread.
constexpr std::uint64_t kNoMessage = 0;

} // namespace

struct Connection::ServiceProcess {
    // Destroying a run waits for its reader, and that reader takes m_mutex in serviceEnded, so a
    // run must never be destroyed while m_mutex is held.
    ~ServiceProcess()
    {
        if (reader.joinable()) {
            reader.join();
        }
    }

    pid_t pid = -1;
    std::shared_ptr<FrameSocket> socket;
    // Set, under the connection's lock, once the process's messages were failed.
    bool closed = false;
    // Last: it uses the fields above.
    std::thread reader;
};

Connection::Connection(std::string serviceName)
    : m_serviceName(std::move(serviceName))
    , m_queue(m_serviceName + ".connection")
{
}

Connection::~Connection()
{
    // The current run is moved out and shut down, and its reader is joined when that run is
    // destroyed.
    invalidate();
}

void Connection::setRemoteInterface(Interface interface)
{
    std::lock_guard lock(m_mutex);
    m_interface = std::move(interface);
}

bool Connection::setReplyClasses(std::string_view selector, std::size_t argument,
                                 std::vector<std::string> classes)
{
    std::lock_guard lock(m_mutex);
    return m_interface.setReplyClasses(selector, argument, std::move(classes));
}

void Connection::send(std::string_view selector, std::vector<Value> arguments, ReplyHandler reply,
                      ErrorHandler error)
{
    // A run of the service that ended is joined here, outside the lock.
    std::unique_ptr<ServiceProcess> ended;
    std::shared_ptr<FrameSocket> socket;
    // Identifier 0 is a placeholder until a real one is assigned under the lock.
    Message message{Message::Kind::request, 0, std::string(selector), std::move(arguments)};
    // Its file handles keep their descriptors open until they are sent.
    std::optional<EncodedMessage> encoded;
    {
        std::lock_guard lock(m_mutex);
        Pending pending{std::string(selector), std::move(reply), std::move(error)};
        if (m_invalidated) {
            fail(std::move(pending), ConnectionError::invalidated);
            return;
        }
        const auto* method = m_interface.method(selector);
        if (!method || !m_interface.conforms(message.values, method->arguments)) {
            fail(std::move(pending), ConnectionError::requestInvalid);
            return;
        }
        // An identifier is assigned only after the arguments are checked, so a refused request
        // uses none.
        const auto identifier = m_nextIdentifier++;
        message.identifier = identifier;
        encoded = encodeMessage(std::move(message));
        if (!encoded) {
            fail(std::move(pending), ConnectionError::requestInvalid);
            return;
        }
        if (!m_process || m_process->closed) {
            // The closed run is moved into ended so that its thread is joined after the lock is
            // released.
            ended = std::move(m_process);
            m_process = startService();
        }
        if (!m_process) {
            fail(std::move(pending), ConnectionError::interrupted);
            return;
        }
        socket = m_process->socket;
        // The entry is added before the bytes go out, so a fast reply already finds it.
        m_pending.emplace(identifier, std::move(pending));
    }
    // A failed send means the service is gone or going: shutting the socket
    // makes the reading thread fail the message with the others.
    if (!socket->send(encoded->pieces(), encoded->descriptors())) {
        socket->shutdown();
    }
}

pid_t Connection::processIdentifier()
{
    std::lock_guard lock(m_mutex);
    // Gives 0 when no run is live, including after a run closed and before the next send restarts
    // it.
    return m_process && !m_process->closed ? m_process->pid : 0;
}

void Connection::invalidate()
{
    std::unique_ptr<ServiceProcess> process;
    {
        std::lock_guard lock(m_mutex);
        // A second call returns at once, so the destructor does nothing after an explicit
        // invalidate.
        if (m_invalidated) {
            return;
        }
        m_invalidated = true;
        for (auto& [identifier, pending] : m_pending) {
            fail(std::move(pending), ConnectionError::invalidated);
        }
        m_pending.clear();
        process = std::move(m_process);
    }
    if (process) {
        process->socket->shutdown(); // its thread reaps it; the destruction joins that
    }
}

std::unique_ptr<Connection::ServiceProcess> Connection::startService()
{
    const auto name = executableName(m_serviceName);
    auto launched = name ? launchService(Bundle::helperExecutable(*name)) : std::nullopt;
    if (!launched) {
        xpcLog().error("The service could not be started");
        return nullptr;
    }
    auto process = std::make_unique<ServiceProcess>();
    process->pid = launched->pid;
    process->socket = std::make_shared<FrameSocket>(std::move(launched->socket));
    // The thread holds a raw pointer to its run; this is safe because ~ServiceProcess joins the
    // thread before its fields are destroyed.
    process->reader = std::thread([this, run = process.get()] { read(*run); });
    return process;
}

void Connection::read(ServiceProcess& process)
{
    // deliver sets this when a reply fails the interface, so that message fails with replyInvalid
    // and the others with interrupted.
    std::uint64_t failedIdentifier = kNoMessage;
    for (;;) {
        auto received = process.socket->receive();
        auto* frame = std::get_if<FrameSocket::Frame>(&received);
        if (!frame) {
            if (std::get<FrameSocket::End>(received) == FrameSocket::End::broken) {
                xpcLog().error("The service's connection broke");
            }
            break;
        }
        // Any frame that cannot be delivered ends the run instead of being skipped.
        if (!deliver(std::move(frame->bytes), std::move(frame->descriptors), failedIdentifier)) {
            xpcLog().error("The service sent a message that is not an awaited reply");
            break;
        }
    }
    serviceEnded(process, failedIdentifier);
}

bool Connection::deliver(std::vector<std::uint8_t> bytes, std::vector<FileDescriptor> descriptors,
                         std::uint64_t& failedIdentifier)
{
    auto message = decodeMessage(bytes, descriptors);
    if (!message || message->kind != Message::Kind::reply) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    const auto found = m_pending.find(message->identifier);
    if (found == m_pending.end()) {
        return false; // a second reply, or one to no message
    }
    const auto* method = m_interface.method(found->second.selector);
    if (!method || !m_interface.conforms(message->values, method->reply)) {
        // The entry stays pending, so serviceEnded fails it with replyInvalid.
        failedIdentifier = message->identifier;
        return false;
    }
    auto reply = std::move(found->second.reply);
    m_pending.erase(found);
    // The reply handler runs later on the queue, outside m_mutex.
    m_queue.async([reply = std::move(reply), values = std::move(message->values)]() mutable {
        reply(std::move(values));
    });
    return true;
}

void Connection::serviceEnded(ServiceProcess& process, std::uint64_t failedIdentifier)
{
    // The loop may have stopped on a bad message while the socket was still open, so the socket is
    // shut here as well.
    process.socket->shutdown();
    {
        std::lock_guard lock(m_mutex);
        // Once closed is set, the next send starts a new run; only one run is live at a time, so
        // every pending entry belongs to this one.
        process.closed = true;
        for (auto& [identifier, pending] : m_pending) {
            fail(std::move(pending), identifier == failedIdentifier ? ConnectionError::replyInvalid
                                                                    : ConnectionError::interrupted);
        }
        m_pending.clear();
    }
    // A service that closed its end is done, or is told so; either way it
    // goes. A process already ending keeps its own status.
    ::kill(process.pid, SIGKILL);
    // reap waits for the process; after SIGKILL that wait ends.
    xpcLog().debug("The service " + reap(process.pid).description());
}

void Connection::fail(Pending pending, ConnectionError error)
{
    // Error handlers are queued rather than called, so callers holding m_mutex never run handler
    // code.
    m_queue.async([handler = std::move(pending.error), error] { handler(error); });
}

} // namespace platform::xpc
