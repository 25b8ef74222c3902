#pragma once

#include "platform/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

struct SFContentBlockerState {
    bool isEnabled = false;
};

// The browser's content-blocker service. Each call asks the browser once and
// calls the completion exactly once, on a thread of the browser's choosing.
class SFContentBlockerManager {
public:
    using ReloadCompletion = std::function<void(std::optional<Error>)>;
    using StateCompletion =
        std::function<void(std::optional<SFContentBlockerState>, std::optional<Error>)>;

    // The browser takes a new rule list from the content blocker and applies
    // it; the error carries the browser's reason when it does not.
    static void reloadContentBlockerWithIdentifier(const std::string& identifier,
                                                   ReloadCompletion completionHandler);

    static void getStateOfContentBlockerWithIdentifier(const std::string& identifier,
                                                       StateCompletion completionHandler);
};

} // namespace platform
