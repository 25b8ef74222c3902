/*
 * Finds the built-in families whose rules depend on the language set. It splits the stored
 * profiles into the active one, which is recompiled family by family, and the others, which are
 * recompiled whole.
 */
#include "app/core/LanguageRebuildPlan.h"

#include "compiler/RuleFamily.h"

#include <algorithm>

namespace qm {
namespace {

bool hasLanguageDependentFamilyOn(const BlockerProfile& profile)
{
    // True as soon as one language-dependent family is switched on in the profile.
    return std::ranges::any_of(languageDependentReloadTypes(), [&profile](ReloadType type) {
        return ruleFamily(type)->isOn(profile);
    });
}

} // namespace

const std::vector<ReloadType>& languageDependentReloadTypes()
{
    // The list is built once, on the first call, and kept for the process; its order follows
    // ruleFamilies().
    static const std::vector<ReloadType> types = [] {
        std::vector<ReloadType> dependent;
        for (const auto& family : ruleFamilies()) {
            if (builtInRuleGroup(family.reloadType)) {
                dependent.push_back(family.reloadType);
            }
        }
        return dependent;
    }();
    return types;
}

LanguageRebuildPlan planLanguageRebuild(const std::vector<BlockerProfilePtr>& profiles,
                                        const std::string& activeProfileID)
{
    LanguageRebuildPlan plan;
    for (const auto& profile : profiles) {
        if (!profile) {
            continue;
        }
        // A profile without an ID compares as the empty string, so it matches an empty active ID.
        if (profile->blockerProfileID().value_or("") == activeProfileID) {
            plan.activeProfile = profile;
            continue;
        }
        // Other profiles with no such family switched on are left out.
        if (hasLanguageDependentFamilyOn(*profile)) {
            plan.regeneratedProfileIDs.push_back(profile->blockerProfileID().value_or(""));
        }
    }
    // When the active profile is not among the profiles there are no jobs, but the regenerated IDs
    // still stand.
    if (!plan.activeProfile) {
        return plan;
    }
    for (const auto type : languageDependentReloadTypes()) {
        if (ruleFamily(type)->isOn(*plan.activeProfile)) {
            // Remove comes before add for each family: two families switched on give four jobs,
            // remove, add, remove, add.
            plan.activeJobs.push_back({type, ReloadOperation::remove});
            plan.activeJobs.push_back({type, ReloadOperation::add});
        }
    }
    return plan;
}

} // namespace qm
