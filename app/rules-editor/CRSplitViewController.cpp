/*
 * Builds the two-column split of the custom-rule page and forwards each request from the list to
 * the container. The list column keeps its width and the container column takes any extra. Each
 * forwarded call passes the list along, so the list becomes the delegate of the pane or form the
 * container shows.
 */
#include "app/rules-editor/CRSplitViewController.h"

#include "app/controls/CustomSplitView.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRListViewController.h"

#include <QVBoxLayout>

namespace qm {

CRSplitViewController::CRSplitViewController(std::shared_ptr<EditorHub> hub,
                                             const ListOptions& options, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("crSplitViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new CustomCRSplitView(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    m_splitView = split;
    layout->addWidget(split);

    // The container takes the hub by reference before std::move hands the shared pointer to the
    // list; after the move the parameter is null, so these two lines must stay in this order.
    m_containerViewController = new CRContainerViewController(*hub);
    m_listViewController = new CRListViewController(std::move(hub), options);
    // The delegate is set before viewDidLoad, so any request the list makes while loading already
    // reaches this controller.
    m_listViewController->setDelegate(this);
    split->addWidget(m_listViewController);
    split->addWidget(m_containerViewController);
    // Stretch 0 for the list and 1 for the container: when the window widens, only the detail
    // column grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    m_listViewController->viewDidLoad();
}

CRSplitViewController::~CRSplitViewController() = default;

void CRSplitViewController::showDetailCustomViewItem(const CustomRulePtr& rule, std::int64_t rows,
                                                     bool animated)
{
    m_containerViewController->showDetailCustomView(rule, rows, m_listViewController, animated);
}

void CRSplitViewController::showAddCustomViewItem(const CustomRulePtr& rule, RuleFormMode mode,
                                                  std::int64_t action)
{
    m_containerViewController->showAddCustomView(rule, mode, action, m_listViewController);
}

void CRSplitViewController::cancelAddCustomViewItem()
{
    // Cancelling through the container's form controller runs the same path as the form's Cancel
    // button, so the list learns of it.
    m_containerViewController->crAddViewController()->cancel();
}

} // namespace qm
