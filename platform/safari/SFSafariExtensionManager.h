#pragma once

#include "platform/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

struct SFSafariExtensionState {
    bool isEnabled = false;
};

// The browser's service for its (non content-blocker) extensions.
class SFSafariExtensionManager {
public:
    using StateCompletion =
        std::function<void(std::optional<SFSafariExtensionState>, std::optional<Error>)>;

    // Calls the completion exactly once, on a thread of the browser's choosing.
    static void getStateOfSafariExtensionWithIdentifier(const std::string& identifier,
                                                        StateCompletion completionHandler);
};

} // namespace platform
