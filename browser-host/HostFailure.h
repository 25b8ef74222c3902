#pragma once

#include "platform/safari/BrowserHostProtocol.h"

#include <string>
#include <string_view>

namespace qm {

// Why the browser refused or could not do what it was asked.
struct HostFailure {
    platform::browser_host::ErrorCode code;
    std::string message;
};

// The failure of a request about an identifier the browser does not know;
// kind names what was asked for ("extension", "content blocker").
inline HostFailure unknownExtension(std::string_view identifier, std::string_view kind)
{
    return HostFailure{platform::browser_host::ErrorCode::noExtensionFound,
                       "No " + std::string(kind) + " with the identifier \"" +
                           std::string(identifier) + "\" is installed."};
}

} // namespace qm
