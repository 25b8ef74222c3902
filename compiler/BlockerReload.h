#pragma once

#include "platform/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace qm {

class SWProfileDatabase;

// Has the browser reload the content blocker with a profile's rule list.
// Stateless: the main application and the toolbar extension each run it in
// their own process.
class BlockerReload {
public:
    using ReloadCompletion = std::function<void(std::optional<platform::Error>)>;

    BlockerReload() = delete;

    // Records the profile as "activeProfileID" in the group defaults, writes
    // its rule list from profileDatabase (none: the profile's own store,
    // opened here), sets "blockerReloadType" and asks the browser to reload
    // the content blocker, then once more 2 s (from macOS 11.5) or 3 s after
    // the first success. The completion runs once, on the main queue, after
    // the last answer: with the browser's error, or none.
    static void reloadBlockerRules(const std::string& blockerProfileID,
                                   SWProfileDatabase* profileDatabase,
                                   ReloadCompletion completionHandler);

private:
    static void repeatBlockerReload(ReloadCompletion completionHandler);
};

} // namespace qm
