#pragma once

#include "app/controls/MainViewController.h"
#include "model/BlockerTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>

namespace qm {

// What the filter-format popover reports to the form, at once on each
// change, so the form holds the values however the popover closes.
class CRFilterDetailViewControllerDelegate {
public:
    virtual void urlInfoChanged(FilterInfo) {}
    virtual void formatRegularExpressionChanged(bool) {}
    virtual void formatCaseSensitiveChanged(bool) {}

protected:
    ~CRFilterDetailViewControllerDelegate() = default;
};

// The filter-format popover's content: how a plain filter matches (contains,
// starts with, ends with; "Matches the filter" for a regular expression) and
// the two flags. Made anew for each showing. Main thread only.
class CRFilterDetailViewController final : public MainViewController {
    Q_OBJECT

public:
    CRFilterDetailViewController(FilterInfo filterInfo, bool regularExpression, bool caseSensitive,
                                 QWidget* parent = nullptr);
    ~CRFilterDetailViewController() override;

    void setDelegate(CRFilterDetailViewControllerDelegate* delegate) { m_delegate = delegate; }

    void urlInfoSelectAction(int index);
    void regularExpressionSelectAction();
    void caseSensitiveSelectAction();
    void setupColors() override;

    QComboBox* filterURLPopupButton() const { return m_filterURLPopupButton; }
    QCheckBox* regularExpressionButton() const { return m_regularExpressionButton; }
    QCheckBox* caseSensitiveButton() const { return m_caseSensitiveButton; }

private:
    // "Matches the filter" is offered only to a regular expression.
    void validateMenuItems();

    FilterInfo m_filterInfo;
    bool m_regularExpression;
    bool m_caseSensitive;
    CRFilterDetailViewControllerDelegate* m_delegate = nullptr;

    QPointer<QLabel> m_filterURLTextField;
    QPointer<QLabel> m_filterFormatTextField;
    QPointer<QComboBox> m_filterURLPopupButton;
    QPointer<QCheckBox> m_regularExpressionButton;
    QPointer<QCheckBox> m_caseSensitiveButton;
};

} // namespace qm
