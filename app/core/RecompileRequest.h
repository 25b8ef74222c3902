#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/ReloadOperation.h"
#include "model/ReloadType.h"

#include <functional>
#include <vector>

namespace qm {

// Whether a recompilation has the content blocker reload the profile's list.
enum class BlockerListReload {
    // When the profile selected in the sidebar is the active one, as it
    // stands when the request is made.
    whenSelectedIsActive,
    // Always: the request is about the active profile. Operation activate
    // reloads whatever the request says.
    always,
};

// What the hub writes of the shared status the toolbar extension reads, on
// the rule queue once the job has ended.
enum class StatusRefresh {
    none,
    // The website-rule status.
    websitesStatus,
    // The website-rule status, then the page reload.
    websitesStatusAndPage,
    // A page's edit: the profile lists are written before the job; after
    // it, when the selected profile is the active one, the website-rule
    // status if the job reloaded and the page reload for operation refresh.
    pageEdit,
};

// Whether the user hears of a failed reload ("Reloading Failed.").
enum class FailureReport { user, nobody };

// One recompilation of a profile, with the reload of the content blocker,
// and who hears the result: what AppController::recompileAndReload runs.
struct RecompileRequest {
    // None ends the request at once, as a job that did not fail.
    BlockerProfilePtr profile{};
    // The families, and how their compiled rows change.
    ReloadType reloadType = ReloadType::profile;
    ReloadOperation reloadOperation = ReloadOperation::activate;
    // For reload type customRules.
    std::vector<CustomRulePtr> customRules{};
    BlockerListReload reload = BlockerListReload::always;
    StatusRefresh statusRefresh = StatusRefresh::none;
    FailureReport failureReport = FailureReport::user;
    // Runs last, on the rule queue, with whether the reload failed; may be empty.
    std::function<void(bool failed)> completion{};
};

} // namespace qm
