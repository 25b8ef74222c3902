#pragma once

#include "app/controls/CustomSplitView.h"
#include "app/controls/MainViewController.h"
#include "app/window/DetailViewController.h"

#include <QPointer>

namespace qm {

class SidebarPane;

// The main window's content: a split view of the profile sidebar (item 0)
// and the detail pane (item 1). It forwards the menu's profile commands to
// the sidebar and its page commands to the detail pane. Main thread only.
class MainSplitViewController final : public MainViewController {
    Q_OBJECT

public:
    static constexpr int kSidebarWidth = 220;

    // The split view takes the sidebar's view and the detail pane, and with
    // them their ownership; a sidebar lives as long as its view.
    MainSplitViewController(SidebarPane& sidebar, DetailViewController* detail,
                            QWidget* parent = nullptr);
    ~MainSplitViewController() override;

    // The menu's profile commands, sent to the sidebar.
    void newProfileAction();
    void duplicateProfileAction();
    void renameProfileAction();
    void activateProfileAction();
    void importAction();
    void exportAction();
    void deleteAllProfilesAction();
    void addExamplesAction();
    // The menu's page commands, sent to the detail pane.
    void showATAction();
    void showSMAction();
    void showWRAction();
    void showCRAction();

    // None once the sidebar's view is gone.
    SidebarPane* sidebar() const { return m_sidebarView ? m_sidebar : nullptr; }
    DetailViewController* detail() const { return m_detail; }
    CustomSplitView* splitView() const { return m_splitView; }

private:
    void sendToSidebar(void (SidebarPane::*message)());
    void sendToDetail(void (DetailViewController::*message)());

    SidebarPane* m_sidebar;
    QPointer<QWidget> m_sidebarView;
    QPointer<DetailViewController> m_detail;
    QPointer<CustomSplitView> m_splitView;
};

} // namespace qm
