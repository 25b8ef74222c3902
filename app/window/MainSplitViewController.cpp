#include "app/window/MainSplitViewController.h"

#include "app/controls/CustomSplitView.h"
#include "app/window/DetailViewController.h"
#include "app/window/SidebarPane.h"

#include <QHBoxLayout>
#include <array>

namespace qm {
namespace {

// Who receives each action and the message it gets.
struct Forwarding {
    SplitViewAction action;
    void (SidebarPane::*sidebarMessage)();
    void (DetailViewController::*detailMessage)();
};

constexpr std::array<Forwarding, 12> kForwarding{{
    {SplitViewAction::newProfile, &SidebarPane::newProfile, nullptr},
    {SplitViewAction::duplicateProfile, &SidebarPane::duplicateProfile, nullptr},
    {SplitViewAction::renameProfile, &SidebarPane::renameProfile, nullptr},
    {SplitViewAction::activateProfile, &SidebarPane::activateProfile, nullptr},
    {SplitViewAction::importData, &SidebarPane::importData, nullptr},
    {SplitViewAction::exportData, &SidebarPane::exportData, nullptr},
    {SplitViewAction::deleteAllProfiles, &SidebarPane::deleteAllProfiles, nullptr},
    {SplitViewAction::addExamples, &SidebarPane::addExamples, nullptr},
    {SplitViewAction::showAT, nullptr, &DetailViewController::showATView},
    {SplitViewAction::showSM, nullptr, &DetailViewController::showSMView},
    {SplitViewAction::showWR, nullptr, &DetailViewController::showWRView},
    {SplitViewAction::showCR, nullptr, &DetailViewController::showCRView},
}};

} // namespace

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
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
    m_splitView->setSizes({kSidebarWidth, 10 * kSidebarWidth});
    layout->addWidget(m_splitView);
    viewDidLoad();
}

MainSplitViewController::~MainSplitViewController() = default;

void MainSplitViewController::perform(SplitViewAction action)
{
    for (const auto& entry : kForwarding) {
        if (entry.action != action) {
            continue;
        }
        if (entry.sidebarMessage) {
            if (auto* pane = sidebar()) {
                (pane->*(entry.sidebarMessage))();
            }
        } else if (m_detail) {
            ((*m_detail).*(entry.detailMessage))();
        }
        return;
    }
}

} // namespace qm
