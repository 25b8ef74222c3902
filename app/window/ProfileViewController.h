#pragma once

#include "app/controls/ActivityIndicator.h"
#include "app/controls/BusyWhile.h"
#include "app/controls/MainViewController.h"
#include "app/controls/ThemedViews.h"
#include "app/core/FileDataHandler.h"
#include "app/shell/EditTarget.h"
#include "app/shell/SharingServicePicker.h"
#include "app/window/ProfileCell.h"
#include "app/window/ProfileSidebarRules.h"
#include "app/window/ProfileTableView.h"
#include "app/window/SidebarPane.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
class QLineEdit;
class QMenu;

namespace qm {

class WindowHub;
class FilePanels;
class ProfileListModel;

// What the sidebar asks of the desktop; empty members get the program's.
struct ProfileSidebarServices {
    std::function<std::shared_ptr<FileDataHandler>()> makeFileDataHandler;
    FilePanels* panels = nullptr;
    // Runs the context menu at the point; the default shows it modally.
    std::function<void(QMenu&, QPoint)> runListMenu;
};

// The profile sidebar: the list of every profile with the active one marked,
// the selection that the detail pane shows, and the profile commands (new,
// duplicate, rename, delete, delete all, activate, import, export, share,
// add examples). It writes through the hub's persistence front end and
// compiles through its rule controller. Its list and the hub's profile
// fields change on the main thread only; long store work runs on a global
// queue while the sidebar is busy. The Edit menu's Delete reaches it while
// its list has the focus. Main thread only.
class ProfileViewController final : public MainViewController,
                                    public SidebarPane,
                                    public EditTarget {
    Q_OBJECT

public:
    using Services = ProfileSidebarServices;

    // Up to this many custom rules, a duplicate or delete runs at once on the
    // main thread with only the busy flag set; above it, the store work runs
    // on a global queue in the full busy state.
    static constexpr std::int64_t kLargeProfileRules = 20000;
    // A deleted selected row is selected again after this delay.
    static constexpr double kReselectDelay = 0.45;
    // The sidebar's width once a window enters full screen, and once it
    // leaves it.
    static constexpr int kFullScreenWidth = 330;
    static constexpr int kWindowedWidth = 250;

    explicit ProfileViewController(WindowHub& hub, Services services = {},
                                   QWidget* parent = nullptr);
    ~ProfileViewController() override;

    // SidebarPane.
    QWidget* view() override { return this; }
    void newProfile() override;
    void duplicateProfile() override;
    void renameProfile() override;
    void activateProfile() override;
    void importMenuAction() override;
    void exportData() override;
    void deleteAllProfiles() override;
    void addExamples() override;

    // The context menu's delete: confirms, then deletes the clicked row (else
    // the selected one).
    void removeProfile();
    // The Delete key and command: confirms, then deletes the selected row;
    // false when the rule refuses it (the key then goes on).
    bool deleteSelectedProfile();
    // EditTarget: Delete, as the context menu's validation and the Delete
    // command's rule both allow it; nothing to copy or paste.
    bool validateEditCommand(EditCommand command) const override;
    void performEditCommand(EditCommand command) override;
    // Deletes the held profile of the row; nothing for the default or the
    // active profile, or a row beyond the list.
    void deleteProfile(int row);
    // Writes the selected profile to the share file and offers it; the
    // share button's action.
    void shareProfileMenuAction();

    // The buttons' and the context menu's actions.
    void newProfileMenuAction();
    void duplicateProfileMenuAction();
    void renameProfileMenuAction();
    void removeProfileMenuAction();
    void setActiveAction();
    // An open panel, then the import of the chosen file.
    void importData();

    // Selects the profile "stateProfiles" names (at start and on every show).
    void restoreSelection();
    void beginProgress();
    void endProgress();
    // From any thread.
    void startProgressIndicator();
    void stopProgressIndicator();

    // Whether the sidebar is busy: the profile commands wait meanwhile.
    bool isActive() const { return m_active; }
    // The clicked row's profile, else the selected row's; none beyond the list.
    BlockerProfilePtr blockerProfileForClickedRow() const;
    SidebarMenuState menuState() const;
    // Enables the context menu's items by validateSidebarItem.
    void validateListMenu();

    ProfileListModel* model() const { return m_model; }
    ProfileTableView* tableView() const { return m_tableView; }
    ProfileCell* delegate() const { return m_delegate; }
    ProfileListView* listView() const { return m_listView; }
    QMenu* listMenu() const { return m_listMenu.get(); }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* shareButton() const { return m_shareButton; }
    ActivityIndicator* progressIndicator() const { return m_progressIndicator; }
    SharingServicePicker* sharePicker() const { return m_sharePicker; }
    // The share file "Profile.quillmere" in the application's folder.
    static std::filesystem::path sharedProfilePath();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class FileOperations;

    void buildViews();
    void buildListMenu();
    void setupAccessibility();
    void addObservers();
    void loadProfiles();
    // Every stored profile into the list (the list holds them all, so it has
    // no window to move); a store that cannot be read (logged) leaves the
    // list as it is.
    void loadMoreData();

    void tableViewSelectionDidChange();
    void selectTableIndex(int row);
    void scrollTable(int row);
    // Makes the table the main window's first responder.
    void windowKey();
    // Every row's name drawn again, in its display name and colours.
    void changeNameColors();
    int selectedRow() const;
    int clickedOrSelectedRow() const;
    // Whether the Delete command deletes the selected row now.
    bool deleteTaken() const;
    std::string activeProfileID() const;

    // The sidebar's width in its split view; the item beside it follows.
    void setWidthConstraint(int width);
    // Any text field's edit: its text cleansed, the caret kept.
    void renameChanged(QLineEdit& field);
    void renameEnded(QWidget* editor);
    void confirmDeletion(int row);
    // The profile's row leaves; a selected one hands the selection to the
    // row that takes its place.
    void removeProfileRow(const std::string& blockerProfileID);
    void finishDeletion(const BlockerProfilePtr& profile);
    void insertDuplicate(const BlockerProfilePtr& copy);
    void reloadSelecting(const std::string& blockerProfileID, bool scroll);
    void removeSharedProfile();
    std::shared_ptr<FileDataHandler> fileDataHandler();

    // Notification handlers.
    void dataImported(const platform::Notification& notification);
    void profileUpdate(const platform::Notification& notification);
    void syncChangesNotification(const platform::Notification& notification);
    void sharedDataUpdate();
    void selectActiveProfile();
    void sidebarChangeNotification();
    void showBlockerAlert();
    void openFile(const platform::Notification& notification);

    WindowHub& m_hub;
    Services m_services;
    std::unique_ptr<FilePanels> m_ownPanels;
    std::shared_ptr<FileOperations> m_fileOperations;

    bool m_active = false;
    // Holds the focus while a file operation keeps the controls disabled.
    std::optional<BusyWhile> m_busyFocus;
    int m_selectedIndex = -1;
    // A toolbar change came while the rule form was open: the active profile
    // is selected once the form closes, unless another profile is chosen first.
    bool m_selectActiveWhenFormCloses = false;

    ProfileListModel* m_model = nullptr;
    QPointer<ProfileListView> m_listView;
    QPointer<ProfileTableView> m_tableView;
    QPointer<ProfileCell> m_delegate;
    QPointer<QLabel> m_tableHeaderLabel;
    QPointer<QToolButton> m_addButton;
    QPointer<QToolButton> m_shareButton;
    QPointer<ActivityIndicator> m_progressIndicator;
    QPointer<SharingServicePicker> m_sharePicker;
    std::unique_ptr<QMenu> m_listMenu;

    std::vector<platform::NotificationCenter::Observation> m_observations;
};

} // namespace qm
