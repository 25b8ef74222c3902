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
    explicit CRFilterDetailViewController(QWidget* parent = nullptr);
    ~CRFilterDetailViewController() override;

    // Set before the popover is shown: the form's format and flags.
    void setFilterInfo(FilterInfo filterInfo);
    void setRegularExpression(bool regularExpression);
    void setCaseSensitive(bool caseSensitive);
    void setDelegate(CRFilterDetailViewControllerDelegate* delegate) { m_delegate = delegate; }

    void urlInfoSelectAction(int index);
    void regularExpressionSelectAction();
    void caseSensitiveSelectAction();
    void setupColors() override;

    QComboBox* filterURLPopupButton() const { return m_filterURLPopupButton; }
    QCheckBox* regularExpressionButton() const { return m_regularExpressionButton; }
    QCheckBox* caseSensitiveButton() const { return m_caseSensitiveButton; }

private:
    // The popup: "Matches the filter", disabled, for a regular expression,
    // else the format.
    void showFormat();
    // "Matches the filter" is offered only to a regular expression.
    void validateMenuItems();

    FilterInfo m_filterInfo = FilterInfo::contains;
    bool m_regularExpression = false;
    bool m_caseSensitive = false;
    CRFilterDetailViewControllerDelegate* m_delegate = nullptr;

    QPointer<QLabel> m_filterURLTextField;
    QPointer<QLabel> m_filterFormatTextField;
    QPointer<QComboBox> m_filterURLPopupButton;
    QPointer<QCheckBox> m_regularExpressionButton;
    QPointer<QCheckBox> m_caseSensitiveButton;
};

} // namespace qm
