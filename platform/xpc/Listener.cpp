/*
 * Runs the service side of a connection over the socket inherited at kServiceConnectionDescriptor.
 * resume asks the delegate to set up the exported interface and object, then loops: it receives a
 * frame, decodes it into a request, checks the request against the interface, and hands it with a
 * Reply to the exported object. Any end of the stream or bad request ends the process through
 * _exit, so resume never returns. Reply sends its frame on the same socket.
 */
#include "platform/xpc/Listener.h"

#include "platform/Log.h"
#include "platform/xpc/FrameSocket.h"
#include "platform/xpc/Message.h"
#include "platform/xpc/ServiceLaunch.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform::xpc {
namespace {

constexpr int kEndedStatus = 0;
constexpr int kFaultStatus = 1;

// _exit skips atexit handlers and static destructors, including the listener's own.
[[noreturn]] void endService(int status, std::string_view fault = {})
{
    if (!fault.empty()) {
        Logger("xpc").error(fault);
    }
    ::_exit(status);
}

bool isSocket(int descriptor)
{
    struct stat status {};
    // A descriptor that is not open fails fstat and counts as no socket.
    return ::fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

Reply::Reply(FrameSocket& socket, std::uint64_t identifier)
    : m_socket(socket)
    , m_identifier(identifier)
{
}

Reply::Outcome Reply::send(std::vector<Value> values)
{
    if (m_sent) {
        return Outcome::alreadySent;
    }
    // Its file handles keep their descriptors open until they are sent.
    const auto encoded =
        encodeMessage(Message{Message::Kind::reply, m_identifier, {}, std::move(values)});
    if (!encoded) {
        return Outcome::tooLarge;
    }
    // Set only after encoding succeeded, so a tooLarge reply leaves the request free to be
    // answered again; a failed send still counts as sent.
    m_sent = true;
    return m_socket.send(encoded->pieces(), encoded->descriptors()) ? Outcome::sent
                                                                    : Outcome::failed;
}

Listener& Listener::serviceListener()
{
    // A function-local static: one listener per process, built on the first call.
    static Listener listener;
    return listener;
}

void Listener::resume()
{
    if (!isSocket(kServiceConnectionDescriptor)) {
        endService(kFaultStatus, "The service was started without its connection");
    }
    FrameSocket socket{FileDescriptor(kServiceConnectionDescriptor)};
    ServiceConnection connection;
    if (!m_delegate || !m_delegate->shouldAcceptNewConnection(connection) ||
        !connection.exportedObject()) {
        endService(kEndedStatus);
    }
    for (;;) {
        auto received = socket.receive();
        auto* frame = std::get_if<FrameSocket::Frame>(&received);
        if (!frame) {
            // A broken stream is logged as a fault; a closed one is the normal end, with status 0.
            if (std::get<FrameSocket::End>(received) == FrameSocket::End::broken) {
                endService(kFaultStatus, "The client's connection broke");
            }
            endService(kEndedStatus);
        }
        auto request = decodeMessage(frame->bytes, frame->descriptors);
        // Decoding moves the descriptors it refers to into file handles; clearing drops the ones
        // left over.
        frame->descriptors.clear();
        const auto& interface = connection.exportedInterface();
        const auto* method = request ? interface.method(request->selector) : nullptr;
        if (!request || request->kind != Message::Kind::request || !method ||
            !interface.conforms(request->values, method->arguments)) {
            endService(kFaultStatus, "The client sent a request outside the service's interface");
        }
        // The Reply is a local, so the exported object can send through it only during
        // handleRequest.
        Reply reply(socket, request->identifier);
        connection.exportedObject()->handleRequest(request->selector, std::move(request->values),
                                                   reply);
    }
}

} // namespace platform::xpc
