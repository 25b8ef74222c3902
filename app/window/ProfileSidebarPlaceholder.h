#pragma once

#include "app/controls/MainViewController.h"
#include "app/controls/ThemedViews.h"
#include "app/window/SidebarPane.h"
#include "platform/NotificationCenter.h"

#include <QListWidget>
#include <QPointer>
#include <vector>

namespace qm {

class AppController;

// Stands in for the profile sidebar until it is built: the themed sidebar
// with a list of the one profile selected in the hub. The list plays the
// profile table in the focus rule and takes the focus back after every page
// switch. The profile commands do nothing yet (the menu does not offer
// them). Main thread only.
class ProfileSidebarPlaceholder final : public MainViewController, public SidebarPane {
    Q_OBJECT

public:
    explicit ProfileSidebarPlaceholder(AppController& hub, QWidget* parent = nullptr);
    ~ProfileSidebarPlaceholder() override;

    QListWidget* profileTableView() const { return m_profileTableView; }
    ProfileListView* profileListView() const { return m_listView; }
    // Shows the hub's selected profile.
    void reloadProfiles();

    QWidget* view() override { return this; }
    void newProfile() override {}
    void duplicateProfile() override {}
    void renameProfile() override {}
    void activateProfile() override {}
    void importData() override {}
    void exportData() override {}
    void deleteAllProfiles() override {}
    void addExamples() override {}

private:
    AppController& m_hub;
    QPointer<ProfileListView> m_listView;
    QPointer<QListWidget> m_profileTableView;
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

} // namespace qm
