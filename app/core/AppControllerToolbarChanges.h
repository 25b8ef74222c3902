#pragma once

#include "app/core/ToolbarChangesHub.h"

#include <memory>

namespace qm {

class AppController;

// The toolbar's changes' hub in the program: the application's AppController,
// shared, so queued work keeps it until that work has run.
class AppControllerToolbarChanges final : public ToolbarChangesHub {
public:
    explicit AppControllerToolbarChanges(std::shared_ptr<AppController> hub);

    void processExtensionUpdate(std::optional<std::string> command, bool select,
                                std::function<void(bool)> completionHandler) override;
    SWDataDatabase& database() const override;
    SWSharedData sharedData() const override;
    void setActiveProfile(BlockerProfilePtr profile) override;
    void setSelectedProfile(BlockerProfilePtr profile) override;
    void reloadProfileRules(const BlockerProfilePtr& profile, ReloadType reloadType,
                            ReloadOperation reloadOperation, bool notify,
                            const std::vector<CustomRulePtr>& customRules) override;

private:
    const std::shared_ptr<AppController> m_hub;
};

} // namespace qm
