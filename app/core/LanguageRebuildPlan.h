#pragma once

#include "model/BlockerProfile.h"
#include "model/ReloadOperation.h"
#include "model/ReloadType.h"

#include <string>
#include <vector>

namespace qm {

// What a change of the built-in rule languages recompiles: the active
// profile's language-dependent families, each removed and added again in
// compilation order (ads first), and a whole recompilation of every other
// profile that has such a family switched on, so that a profile activated
// later serves the new languages too.
struct LanguageRebuildPlan {
    struct Job {
        ReloadType reloadType;
        ReloadOperation reloadOperation;
        friend bool operator==(const Job&, const Job&) = default;
    };

    // The stored active profile; none when the store has no such profile.
    BlockerProfilePtr activeProfile;
    std::vector<Job> activeJobs;
    std::vector<std::string> regeneratedProfileIDs;
};

// The families whose built-in rules depend on the language set, in
// compilation order: ads, ad hiding, tracking, social widgets and their
// hiding, banners and their hiding.
const std::vector<ReloadType>& languageDependentReloadTypes();

// The plan over the stored profiles, the active one named by the shared
// status. Only the profiles' own switches count.
LanguageRebuildPlan planLanguageRebuild(const std::vector<BlockerProfilePtr>& profiles,
                                        const std::string& activeProfileID);

} // namespace qm
