#pragma once

#include "platform/xpc/Interface.h"
#include "platform/xpc/Value.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::xpc {

class FrameSocket;

// The reply to one request; a request gets at most one.
class Reply {
public:
    enum class Outcome {
        sent,
        // More than a message may carry: nothing was sent, another reply may be.
        tooLarge,
        alreadySent,
        // The client is gone.
        failed,
    };

    Reply(FrameSocket& socket, std::uint64_t identifier);

    // Sends the reply whole before returning, so the service may end right after.
    [[nodiscard]] Outcome send(std::vector<Value> values);
    // The request's identifier, which its reply carries.
    std::uint64_t identifier() const { return m_identifier; }

private:
    FrameSocket& m_socket;
    std::uint64_t m_identifier;
    bool m_sent = false;
};

// What a service exports: it answers requests whose operation and arguments
// match the exported interface, one at a time, on the listener's thread.
class ExportedObject {
public:
    virtual ~ExportedObject() = default;
    virtual void handleRequest(std::string_view selector, std::vector<Value> arguments,
                               Reply& reply) = 0;
};

// The connection a service's listener offers its delegate.
class ServiceConnection {
public:
    void setExportedInterface(Interface interface) { m_interface = std::move(interface); }
    void setExportedObject(std::shared_ptr<ExportedObject> object) { m_object = std::move(object); }

    const Interface& exportedInterface() const { return m_interface; }
    ExportedObject* exportedObject() const { return m_object.get(); }

private:
    Interface m_interface;
    std::shared_ptr<ExportedObject> m_object;
};

class ListenerDelegate {
public:
    virtual ~ListenerDelegate() = default;
    // Sets the connection up; false refuses it.
    virtual bool shouldAcceptNewConnection(ServiceConnection& connection) = 0;
};

// The listener of a service process: its one connection is the socket its
// client left at kServiceConnectionDescriptor, whose peer only that client
// holds.
class Listener {
public:
    static Listener& serviceListener();

    void setDelegate(std::shared_ptr<ListenerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    // Offers the connection to the delegate, then answers its requests one at
    // a time until the client closes it, and ends the process with status 0.
    // A descriptor that is no socket, a refused connection or a request that
    // does not match the interface end it too (status 1 for a fault).
    [[noreturn]] void resume();

private:
    Listener() = default;

    std::shared_ptr<ListenerDelegate> m_delegate;
};

} // namespace platform::xpc
