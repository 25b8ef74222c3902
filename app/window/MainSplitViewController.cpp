/*
 * Lays the sidebar's view and the detail pane side by side in a split view and forwards menu
 * commands to them through member-function pointers. Each forward first checks that its target
 * still exists, so a command that arrives after the sidebar's view or the detail pane is destroyed
 * does nothing.
 */
#include "app/window/MainSplitViewController.h"

#include "app/controls/CustomSplitView.h"
#include "app/window/DetailViewController.h"
#include "app/window/SidebarPane.h"

#include <QHBoxLayout>

namespace qm {

MainSplitViewController::MainSplitViewController(SidebarPane& sidebar, DetailViewController* detail,
                                                 QWidget* parent)
    : MainViewController(parent)
    , m_sidebar(&sidebar)
    , m_sidebarView(sidebar.view())
    , m_detail(detail)
{
    setObjectName(QStringLiteral("mainSplitViewController"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitView = new CustomSplitView;
    m_splitView->setChildrenCollapsible(false);
    m_splitView->addWidget(m_sidebarView);
    m_splitView->addWidget(detail);
    // With stretch factors 0 and 1, width gained or lost on a resize goes to the detail pane while
    // the sidebar holds its size.
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
    // The sizes act as a ratio, 220 to 2200, that the splitter scales to the space it has;
    // collapsing is off, so neither pane can be dragged down to zero.
    m_splitView->setSizes({kSidebarWidth, 10 * kSidebarWidth});
    layout->addWidget(m_splitView);
    // Called last, once both panes sit in the split view.
    viewDidLoad();
}

MainSplitViewController::~MainSplitViewController() = default;

void MainSplitViewController::sendToSidebar(void (SidebarPane::*message)())
{
    // sidebar() is null once the view is gone, so the raw m_sidebar is never called after that.
    if (auto* pane = sidebar()) {
        (pane->*message)();
    }
}

void MainSplitViewController::sendToDetail(void (DetailViewController::*message)())
{
    if (m_detail) {
        ((*m_detail).*message)();
    }
}

void MainSplitViewController::newProfileAction()
{
    sendToSidebar(&SidebarPane::newProfile);
}

void MainSplitViewController::duplicateProfileAction()
{
    sendToSidebar(&SidebarPane::duplicateProfile);
}

void MainSplitViewController::renameProfileAction()
{
    sendToSidebar(&SidebarPane::renameProfile);
}

void MainSplitViewController::activateProfileAction()
{
    sendToSidebar(&SidebarPane::activateProfile);
}

void MainSplitViewController::importAction()
{
    sendToSidebar(&SidebarPane::importMenuAction);
}

void MainSplitViewController::exportAction()
{
    sendToSidebar(&SidebarPane::exportData);
}

void MainSplitViewController::deleteAllProfilesAction()
{
    sendToSidebar(&SidebarPane::deleteAllProfiles);
}

void MainSplitViewController::addExamplesAction()
{
    sendToSidebar(&SidebarPane::addExamples);
}

void MainSplitViewController::showATAction()
{
    sendToDetail(&DetailViewController::showATView);
}

void MainSplitViewController::showSMAction()
{
    sendToDetail(&DetailViewController::showSMView);
}

void MainSplitViewController::showWRAction()
{
    sendToDetail(&DetailViewController::showWRView);
}

void MainSplitViewController::showCRAction()
{
    sendToDetail(&DetailViewController::showCRView);
}

} // namespace qm
