/*
 * Formats an Error as its log line and gives the generic category's text for an errno value.
 */
#include "platform/Error.h"

#include <system_error>

namespace platform {

std::string Error::description() const
{
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + message + "\"";
}

std::string errorText(int error)
{
    return std::generic_category().message(error);
}

} // namespace platform
