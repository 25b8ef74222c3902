/*
 * Gives the sentence for each ConnectionError, with a general failure sentence for any value that
 * matches none of the four cases.
 */
#include "platform/xpc/ConnectionError.h"

namespace platform::xpc {

std::string_view message(ConnectionError error)
{
    switch (error) {
    case ConnectionError::interrupted:
        return "The connection to the service was interrupted.";
    case ConnectionError::invalidated:
        return "The connection to the service was invalidated.";
    case ConnectionError::replyInvalid:
        return "The reply of the service was not valid.";
    case ConnectionError::requestInvalid:
        return "The message could not be sent to the service.";
    }
    // Reached only by a value cast from a number that names no case of the enum.
    return "The connection to the service failed.";
}

} // namespace platform::xpc
