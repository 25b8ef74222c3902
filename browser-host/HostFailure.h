#pragma once

#include "platform/safari/BrowserHostProtocol.h"

#include <string>

namespace qm {

// Why the browser refused or could not do what it was asked.
struct HostFailure {
    platform::browser_host::ErrorCode code;
    std::string message;
};

} // namespace qm
