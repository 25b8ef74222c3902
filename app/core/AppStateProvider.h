#pragma once

#include "compiler/RuleSettings.h"
#include "model/RuleBookkeeping.h"
#include "storage/SyncSwitch.h"

namespace qm {

class AppState;

// The application state as the model, the stores and rule compilation see
// it: the rule bookkeeping (saved at once), whether sync is on, the rule
// languages and the rule statistics. The state must outlive the provider.
class AppStateProvider final : public RuleBookkeeping, public SyncSwitch, public RuleSettings {
public:
    explicit AppStateProvider(AppState& appState);

    void addProfileSelection(std::string_view blockerProfileID) override;
    void removeProfileSelection(const OptString& blockerProfileID) override;
    std::int64_t nextCustomRuleNumber(std::string_view blockerProfileID) override;

    bool checkCloudStatus() const override;

    std::string activeLanguageRuleSet() const override;
    std::optional<std::int64_t> ruleStatistic(std::string_view switchName) const override;

private:
    AppState& m_appState;
};

} // namespace qm
