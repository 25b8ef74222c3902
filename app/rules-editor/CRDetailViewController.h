#pragma once

#include "app/controls/MainViewController.h"
#include "model/CustomRule.h"

#include <QLabel>
#include <QPointer>
#include <cstdint>

namespace qm {

class CRDetailViewControllerDelegate;
class EditorHub;

// The right-hand column of the custom-rule page while the form is closed:
// the rule shown (its name in the colour of its kind), or without one the
// empty state's message. The container sets the rule, the row count and the
// delegate, then asks it to configure itself. Main thread only.
class CRDetailViewController final : public MainViewController {
    Q_OBJECT

public:
    // The hub outlives the pane.
    explicit CRDetailViewController(const EditorHub& hub, QWidget* parent = nullptr);
    ~CRDetailViewController() override;

    const CustomRulePtr& customRule() const { return m_customRule; }
    void setCustomRule(CustomRulePtr rule) { m_customRule = std::move(rule); }
    std::int64_t rows() const { return m_rows; }
    void setRows(std::int64_t rows) { m_rows = rows; }
    // The list, which outlives the pane; none asks nobody.
    CRDetailViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(CRDetailViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Fills the pane from the rule, or shows the empty state.
    void configureView();
    void loadEmptyView();
    void unLoadEmptyView();

    void setupColors() override;

    QLabel* nameTextField() const { return m_nameTextField; }
    QLabel* messageLabel() const { return m_messageLabel; }

private:
    const EditorHub& m_hub;
    CustomRulePtr m_customRule;
    std::int64_t m_rows = 0;
    CRDetailViewControllerDelegate* m_delegate = nullptr;

    QPointer<QLabel> m_nameTextField;
    QPointer<QLabel> m_messageLabel;
};

} // namespace qm
