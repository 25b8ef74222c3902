#pragma once

#include "app/core/SyncService.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qm {

// What the hub does about the changes a sync pass merged ("syncRules").
struct SyncRulesPlan {
    // Profiles whose compiled store and rule list are removed.
    std::vector<std::string> removedProfileIDs;
    // Deleted profiles whose identifiers cannot name a file: left alone.
    std::vector<std::string> unsafeProfileIDs;
    // The active profile was deleted: the default profile becomes active.
    bool activateDefaultProfile = false;
    // The active profile as sync changed it, which the hub takes; none when
    // sync did not change it.
    BlockerProfilePtr activeProfile;
    // The active profile's identifier once the plan is carried out.
    std::string activeProfileID;
    // The profiles to recompile.
    std::set<std::string> regeneratedProfileIDs;
    // Whether the content blocker is reloaded for the active profile, after
    // its recompilation is queued.
    bool reloadActiveProfile = false;
    // Whether the profile lists of the shared status are refreshed.
    bool refreshProfileLists = false;
    // The arrived rules stored turned off, which the person is told of.
    std::vector<CustomRulePtr> turnedOffRules;
};

// The identifiers of a profile's stored custom rules.
using StoredRuleIDs = std::function<std::vector<std::string>(const std::string& blockerProfileID)>;

// The plan for the changes, with `activeProfileID` the shared status's active
// profile; the active profile's stored rules are asked for only when no
// other change decides the reload.
SyncRulesPlan planSyncRules(const SWCloudSync& info, const std::string& activeProfileID,
                            const StoredRuleIDs& storedRuleIDs);

} // namespace qm
