#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/ReloadOperation.h"
#include "model/ReloadType.h"
#include "model/SWSharedData.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class SWDataDatabase;

// What the handler of the toolbar extension's URL commands asks of the
// application's hub: the program gives the hub itself
// (AppControllerToolbarChanges). Any thread.
class ToolbarChangesHub {
public:
    virtual ~ToolbarChangesHub() = default;

    // Adopts a changed shared status and takes over the custom rules the
    // toolbar extension left pending, on a global queue; the completion runs
    // there once: true when rows were pending or the status had changed.
    virtual void processExtensionUpdate(std::optional<std::string> command, bool select,
                                        std::function<void(bool)> completionHandler) = 0;
    virtual SWDataDatabase& database() const = 0;
    // A copy of the hub's shared status.
    virtual SWSharedData sharedData() const = 0;
    virtual void setActiveProfile(BlockerProfilePtr profile) = 0;
    virtual void setSelectedProfile(BlockerProfilePtr profile) = 0;
    // Recompiles the profile's rules; returns at once.
    virtual void reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                                    ReloadOperation reloadOperation, bool notify,
                                    const std::vector<CustomRulePtr>& customRules) = 0;
};

} // namespace qm
