#pragma once

#include <string_view>

namespace platform::xpc {

// Why a message got its error handler rather than a reply.
enum class ConnectionError {
    // The service could not be started, ended or broke before replying.
    interrupted,
    // The connection was invalidated before the reply came.
    invalidated,
    // The reply did not match the operation's reply values or classes; the
    // connection to that service process was broken off.
    replyInvalid,
    // The message is not an operation of the remote interface, its arguments
    // do not match, or it cannot be carried.
    requestInvalid,
};

std::string_view message(ConnectionError error);

} // namespace platform::xpc
