/*
 * Hosts the detail pane and the rule form as the two pages of one stacked widget, both made in the
 * constructor and hidden until the list asks for one. showDetailCustomView and showAddCustomView
 * make their page current, hand it the rule and delegate, let it configure itself and hide the
 * other page. The form always fades in; the pane fades in only when animated is set. The column's
 * minimum width follows full screen: 460 normally, 540 inside it.
 */
#include "app/rules-editor/CRContainerViewController.h"

#include "app/controls/ViewAnimations.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/EditorHub.h"

#include <QApplication>
#include <QVBoxLayout>

namespace qm {

// Both children start hidden, so nothing shows until the first show call; viewDidLoad runs only
// after the stack and the width are set.
CRContainerViewController::CRContainerViewController(EditorHub& hub, QWidget* parent)
    : MainViewController(parent)
{
    setAppController(&hub);
    setObjectName(QStringLiteral("crContainerViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* container = new QStackedWidget;
    container->setObjectName(QStringLiteral("containerView"));
    m_containerView = container;
    layout->addWidget(container);

    m_crDetailViewController = new CRDetailViewController(hub);
    m_crAddViewController = new CRAddViewController(hub);
    container->addWidget(m_crDetailViewController);
    container->addWidget(m_crAddViewController);
    m_crDetailViewController->setVisible(false);
    m_crAddViewController->setVisible(false);
    setWidthConstraint(kWidth);
    viewDidLoad();
}

CRContainerViewController::~CRContainerViewController() = default;

// The stack shows its current child; the caller decides when it appears.
void CRContainerViewController::embedChildViewController(QWidget* child)
{
    m_containerView->setCurrentWidget(child);
}

// The pane is hidden while it takes the new rule, row count and delegate and reconfigures, then
// shown at once or faded in; the form is hidden in either case.
void CRContainerViewController::showDetailCustomView(const CustomRulePtr& rule, std::int64_t rows,
                                                     CRDetailViewControllerDelegate* delegate,
                                                     bool animated)
{
    embedChildViewController(m_crDetailViewController);
    m_crDetailViewController->setVisible(false);
    m_crDetailViewController->setCustomRule(rule);
    m_crDetailViewController->setRows(rows);
    m_crDetailViewController->setDelegate(delegate);
    m_crDetailViewController->configureView();
    if (!animated) {
        m_crDetailViewController->setVisible(true);
        m_crAddViewController->setVisible(false);
        return;
    }
    m_crAddViewController->setVisible(false);
    fadeVisible(*m_crDetailViewController, true, kFadeMilliseconds);
}

// The form is hidden while its mode, action, rule and delegate are set, because setup reads all
// four; each setter must come before setup, though their order among themselves does not matter.
void CRContainerViewController::showAddCustomView(const CustomRulePtr& rule, RuleFormMode mode,
                                                  std::int64_t action,
                                                  CRAddViewControllerDelegate* delegate)
{
    // The pane's button that opened the form goes with the pane: its focus
    // goes to the form's name field, not to the next control on the way.
    if (QWidget* focus = QApplication::focusWidget();
        focus && m_crDetailViewController->isAncestorOf(focus)) {
        focus->clearFocus();
    }
    embedChildViewController(m_crAddViewController);
    m_crAddViewController->setVisible(false);
    m_crAddViewController->setMode(mode);
    m_crAddViewController->setAction(action);
    m_crAddViewController->setCustomRule(rule);
    m_crAddViewController->setDelegate(delegate);
    m_crAddViewController->setup();
    m_crDetailViewController->setVisible(false);
    fadeVisible(*m_crAddViewController, true, kFadeMilliseconds);
}

void CRContainerViewController::willEnterFullScreen()
{
    setWidthConstraint(kFullScreenWidth);
}

void CRContainerViewController::willExitFullScreen()
{
    setWidthConstraint(kWidth);
}

// Keeps the width for widthConstraint and makes it the column's minimum width, so the column can
// grow but never shrinks below 460 (or 540 in full screen).
void CRContainerViewController::setWidthConstraint(int width)
{
    m_widthConstraint = width;
    setMinimumWidth(width);
}

} // namespace qm
