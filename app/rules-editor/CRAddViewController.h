#pragma once

#include "app/controls/MainViewController.h"
#include "model/CustomRule.h"

#include <cstdint>

namespace qm {

class CRAddViewControllerDelegate;

// The rule form of the custom-rule page, in place of the detail pane while it
// is open: the container sets its mode (1 a new rule of the action, 2 the
// given rule), action, rule and delegate, then asks it to set itself up.
// Main thread only.
class CRAddViewController final : public MainViewController {
    Q_OBJECT

public:
    explicit CRAddViewController(QWidget* parent = nullptr);
    ~CRAddViewController() override;

    std::int64_t mode() const { return m_mode; }
    void setMode(std::int64_t mode) { m_mode = mode; }
    std::int64_t action() const { return m_action; }
    void setAction(std::int64_t action) { m_action = action; }
    const CustomRulePtr& customRule() const { return m_customRule; }
    void setCustomRule(CustomRulePtr rule) { m_customRule = std::move(rule); }
    // The list, which outlives the form; none tells nobody.
    CRAddViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(CRAddViewControllerDelegate* delegate) { m_delegate = delegate; }

    void setup();

private:
    std::int64_t m_mode = 1;
    std::int64_t m_action = 0;
    CustomRulePtr m_customRule;
    CRAddViewControllerDelegate* m_delegate = nullptr;
};

} // namespace qm
