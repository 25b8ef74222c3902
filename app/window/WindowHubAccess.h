#pragma once

#include "app/controls/ControlsHub.h"

#include <memory>

namespace qm {

class WindowHub;

// The hub as the controls read it: its flags and widths, the preference
// "sidebarAppearance", its URL opening.
class WindowHubAccess final : public HubAccess {
public:
    explicit WindowHubAccess(std::shared_ptr<WindowHub> hub);
    ~WindowHubAccess() override;

    bool crAdd() const override;
    double detailDescriptionWidth() const override;
    double customRuleDescriptionWidth() const override;
    std::int64_t sidebarAppearance() const override;
    void openURL(const std::string& url) override;

private:
    const std::shared_ptr<WindowHub> m_hub;
};

} // namespace qm
