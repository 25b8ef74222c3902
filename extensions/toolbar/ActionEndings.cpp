/*
 * Maps how a content-blocker reload ended to the main application's URL command, and a page count
 * to its badge text.
 */
#include "extensions/toolbar/ActionEndings.h"

namespace qm {

std::optional<std::string> endingURL(ReloadedAction action, bool reloadFailed,
                                     bool servicesBeforeVersion2)
{
    if (!reloadFailed) {
        return std::nullopt;
    }
    // Checked before the version test, so a failed allow gets its URL on any services version.
    if (action == ReloadedAction::allowWebsite) {
        return "quillmere://whitelistwebsite";
    }
    if (!servicesBeforeVersion2) {
        return std::nullopt;
    }
    switch (action) {
    case ReloadedAction::blockingSwitch:
        return "quillmere://status";
    case ReloadedAction::profileChange:
        return "quillmere://activate";
    case ReloadedAction::blockWebsite:
        return "quillmere://blockwebsite";
    case ReloadedAction::secureWebsite:
        return "quillmere://securewebsite";
    case ReloadedAction::visualRules:
        return "quillmere://visual";
    case ReloadedAction::allowWebsite:
        // Handled above; listed so that the switch names every enumerator.
        break;
    }
    return std::nullopt;
}

std::optional<std::string> badgeText(std::int64_t count)
{
    // Zero and negative counts show no badge; 12 gives "12".
    if (count <= 0) {
        return std::nullopt;
    }
    return std::to_string(count);
}

} // namespace qm
