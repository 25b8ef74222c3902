/*
 * Turns one merged sync pass into the hub's plan without touching a store. It walks the deleted
 * profiles first, then the added, updated and merged profiles and rules. Along the way it collects
 * the profiles to recompile, decides whether the active profile changes or must be reloaded, and
 * picks out the arrived rules stored turned off. storedRuleIDs is called only when nothing else
 * has already decided the reload and rules were deleted.
 */
#include "app/core/SyncRulesPlan.h"

#include "model/RuleBody.h"
#include "platform/Paths.h"

#include <algorithm>
#include <iterator>

namespace qm {

SyncRulesPlan planSyncRules(const SWCloudSync& info, const std::string& activeProfileID,
                            const StoredRuleIDs& storedRuleIDs)
{
    SyncRulesPlan plan;
    plan.activeProfileID = activeProfileID;
    // Identifiers from sync name files: only safe ones are used.
    const auto regenerate = [&plan](const OptString& blockerProfileID) {
        if (blockerProfileID && platform::isSafeIdentifier(*blockerProfileID)) {
            plan.regeneratedProfileIDs.insert(*blockerProfileID);
        }
    };
    // Once this is true, later tests for the reload are skipped. The deletion loop runs first
    // because it may switch plan.activeProfileID to the default, which the later loops compare
    // against.
    bool activeChanged = false;

    for (const auto& blockerProfileID : info.deletedBlockerProfileIDs) {
        if (!platform::isSafeIdentifier(blockerProfileID)) {
            plan.unsafeProfileIDs.push_back(blockerProfileID);
            continue;
        }
        plan.removedProfileIDs.push_back(blockerProfileID);
        // For example, if active profile "A" is deleted, activeProfileID becomes the default
        // profile's identifier and is queued for recompilation. The profile and rule changes below
        // are then matched against the default.
        if (blockerProfileID == plan.activeProfileID) {
            plan.activateDefaultProfile = true;
            plan.activeProfileID = std::string(BlockerProfile::kDefaultProfileID);
            regenerate(plan.activeProfileID);
            activeChanged = true;
        }
    }
    for (const auto& profile : info.addedBlockerProfiles) {
        regenerate(profile->blockerProfileID());
    }
    for (const auto* profiles : {&info.updatedBlockerProfiles, &info.mergedBlockerProfiles}) {
        for (const auto& profile : *profiles) {
            if (profile->blockerProfileID() == plan.activeProfileID) {
                plan.activeProfile = std::make_shared<BlockerProfile>(profile->copy());
                if (!activeChanged) {
                    // An updated or merged active profile forces a reload when no pre-merge
                    // profile was sent, or when checkReloadRequired says the change matters.
                    activeChanged = !info.activeBlockerProfile ||
                                    info.activeBlockerProfile->checkReloadRequired(*profile);
                }
            }
            regenerate(profile->blockerProfileID());
        }
    }
    for (const auto& rule : info.addedCustomRules) {
        if (!activeChanged && rule->blockerProfileID() == plan.activeProfileID) {
            // An added rule decides the reload only by whether it is active. An added rule stored
            // inactive leaves the reload undecided for later rules.
            activeChanged = isActive(*rule);
        }
        regenerate(rule->blockerProfileID());
    }
    for (const auto* rules : {&info.updatedCustomRules, &info.mergedCustomRules}) {
        for (const auto& rule : *rules) {
            // Any update or merge of an active profile's rule forces a reload, whether or not the
            // rule's state changed.
            if (rule->blockerProfileID() == plan.activeProfileID) {
                activeChanged = true;
            }
            regenerate(rule->blockerProfileID());
        }
    }

    plan.reloadActiveProfile = activeChanged;
    if (!plan.reloadActiveProfile && !info.deletedCustomRuleIDs.empty()) {
        // The active rule identifiers are the pre-merge list joined with those stored now. A
        // deleted rule then counts if it belonged to the active profile before the merge or is
        // still listed there.
        std::set<std::string> activeRuleIDs(info.activeCustomRuleIDs.begin(),
                                            info.activeCustomRuleIDs.end());
        for (auto& ruleID : storedRuleIDs(plan.activeProfileID)) {
            activeRuleIDs.insert(std::move(ruleID));
        }
        plan.reloadActiveProfile =
            std::any_of(info.deletedCustomRuleIDs.begin(), info.deletedCustomRuleIDs.end(),
                        [&](const std::string& ruleID) { return activeRuleIDs.contains(ruleID); });
    }
    if (plan.reloadActiveProfile) {
        // A deleted rule of the active profile alone names no profile; its
        // compiled rule must go all the same.
        regenerate(plan.activeProfileID);
    }
    plan.refreshProfileLists =
        !info.addedBlockerProfiles.empty() || !info.updatedBlockerProfiles.empty() ||
        !info.mergedBlockerProfiles.empty() || !info.deletedBlockerProfileIDs.empty();
    // Only added and updated rules are scanned for the turned-off list; merged rules are not.
    const std::set<std::string> turnedOff(info.turnedOffCustomRuleIDs.begin(),
                                          info.turnedOffCustomRuleIDs.end());
    for (const auto* rules : {&info.addedCustomRules, &info.updatedCustomRules}) {
        std::copy_if(rules->begin(), rules->end(), std::back_inserter(plan.turnedOffRules),
                     [&](const CustomRulePtr& rule) {
                         return turnedOff.contains(rule->ruleID().value_or(""));
                     });
    }
    return plan;
}

} // namespace qm
