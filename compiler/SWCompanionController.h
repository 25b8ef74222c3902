#pragma once

#include "platform/Error.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace qm {

class SWProfileDatabase;

// The companion operations shared by the main application and the toolbar
// extension. The class side writes the active profile's content-blocker rule
// list and has the browser reload the content blocker; it keeps no state.
class SWCompanionController {
public:
    using ReloadCompletion = std::function<void(std::optional<platform::Error>)>;

    // Records the profile as "activeProfileID" in the group defaults, writes
    // its rule list from profileDatabase (none: the profile's own store,
    // opened here), sets "blockerReloadType" and asks the browser to reload
    // the content blocker, then once more 2 s (from macOS 11.5) or 3 s after
    // the first success. The completion runs once, on the main queue, after
    // the last answer: with the browser's error, or none.
    static void reloadBlockerRules(const std::string& blockerProfileID,
                                   SWProfileDatabase* profileDatabase,
                                   ReloadCompletion completionHandler);

    // The store's rule list, at most `limit` rules, as
    // "profile_<ID>_unarchive.json" in the group folder ".Profiles".
    static void writeBlockerRules(const std::string& blockerProfileID,
                                  SWProfileDatabase& profileDatabase,
                                  std::size_t limit = blockerRulesLimit());

    // The most rules a list holds: 150,000 from macOS 11.5, else 50,000.
    static std::size_t blockerRulesLimit();

private:
    static void repeatBlockerReload(ReloadCompletion completionHandler);
};

} // namespace qm
