#pragma once

#include "app/controls/CustomSplitView.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/CRListViewControllerDelegate.h"
#include "model/CustomRule.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace qm {

class EditorHub;

// The split view of the custom-rule page: the rule list, then the container
// of the detail pane and the form. It hands the list's requests to the
// container, with the list as the pane's and the form's delegate; it is the
// list's delegate. Main thread only.
class CRSplitViewController final : public QWidget, public CRListViewControllerDelegate {
    Q_OBJECT

public:
    CRSplitViewController(std::shared_ptr<EditorHub> hub, const ListOptions& options,
                          QWidget* parent = nullptr);
    ~CRSplitViewController() override;

    void showDetailCustomViewItem(const CustomRulePtr& rule, std::int64_t rows,
                                  bool animated) override;
    void showAddCustomViewItem(const CustomRulePtr& rule, RuleFormMode mode,
                               std::int64_t action) override;
    void cancelAddCustomViewItem() override;

    CustomCRSplitView* splitView() const { return m_splitView; }
    CRListViewController* listViewController() const { return m_listViewController; }
    CRContainerViewController* containerViewController() const { return m_containerViewController; }

private:
    QPointer<CustomCRSplitView> m_splitView;
    QPointer<CRListViewController> m_listViewController;
    QPointer<CRContainerViewController> m_containerViewController;
};

} // namespace qm
