#pragma once

#include "app/controls/MainViewController.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "model/CustomRule.h"

#include <QPointer>
#include <QStackedWidget>
#include <cstdint>

namespace qm {

class CRAddViewControllerDelegate;
class CRDetailViewControllerDelegate;
class EditorHub;

// The right-hand column of the custom-rule page: one detail pane and one rule
// form, made once, of which the one asked for is shown; the form always fades
// in (0.15 s), the pane when asked. Empty until the list first asks. Main
// thread only.
class CRContainerViewController final : public MainViewController {
    Q_OBJECT

public:
    static constexpr int kWidth = 460;
    static constexpr int kFullScreenWidth = 540;
    static constexpr int kFadeMilliseconds = 150;

    // The hub outlives the container.
    explicit CRContainerViewController(EditorHub& hub, QWidget* parent = nullptr);
    ~CRContainerViewController() override;

    void showDetailCustomView(const CustomRulePtr& rule, std::int64_t rows,
                              CRDetailViewControllerDelegate* delegate, bool animated);
    void showAddCustomView(const CustomRulePtr& rule, RuleFormMode mode, std::int64_t action,
                           CRAddViewControllerDelegate* delegate);

    void willEnterFullScreen();
    void willExitFullScreen();
    // The column's width (460, or 540 in full screen).
    int widthConstraint() const { return m_widthConstraint; }

    CRDetailViewController* crDetailViewController() const { return m_crDetailViewController; }
    CRAddViewController* crAddViewController() const { return m_crAddViewController; }
    QStackedWidget* containerView() const { return m_containerView; }

private:
    void setWidthConstraint(int width);
    void embedChildViewController(QWidget* child);

    int m_widthConstraint = kWidth;
    QPointer<QStackedWidget> m_containerView;
    QPointer<CRDetailViewController> m_crDetailViewController;
    QPointer<CRAddViewController> m_crAddViewController;
};

} // namespace qm
