/*
 * Runs the profile sidebar's commands: new, duplicate, rename, delete one or all, import, export,
 * share and add examples. Each command finds its profile from the clicked or selected row, writes
 * through the hub's store commands, then updates the list model and calls updateSharedData. A
 * duplicate or delete whose rule count is above kLargeProfileRules runs its store work on a global
 * queue between beginProgress and endProgress, then comes back on the main queue. Each callback
 * that runs later holds the controller through a QPointer and does nothing once it is gone.
 * Deletes wait for a confirming alert and find their row again by identifier.
 */
#include "app/core/AppNotifications.h"
#include "app/core/StoreCommands.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/SharingServicePicker.h"
#include "app/shell/TextCleansing.h"
#include "app/state/AppState.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileSidebarSupport.h"
#include "app/window/ProfileViewController.h"
#include "app/window/WindowHub.h"
#include "app/window/WindowNotifications.h"
#include "model/Localization.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/MainQueue.h"
#include "storage/FileHandler.h"

#include <QLineEdit>
#include <QUrl>

namespace qm {
namespace {

using profile_sidebar::identifierOf;
using profile_sidebar::post;

} // namespace

// New and duplicate.

void ProfileViewController::newProfileMenuAction()
{
    // The menu actions only forward to the SidebarPane commands, so the buttons, the context menu
    // and the sidebar interface all take one path.
    newProfile();
}

void ProfileViewController::duplicateProfileMenuAction()
{
    duplicateProfile();
}

void ProfileViewController::renameProfileMenuAction()
{
    renameProfile();
}

void ProfileViewController::removeProfileMenuAction()
{
    removeProfile();
}

void ProfileViewController::importMenuAction()
{
    importData();
}

void ProfileViewController::setActiveAction()
{
    activateProfile();
}

void ProfileViewController::newProfile()
{
    // The profile is built with the hub's rule bookkeeping before the store sees it, so a profile
    // the store rejects is simply dropped.
    auto profile =
        std::make_shared<BlockerProfile>(BlockerProfile::createNew(m_hub.ruleBookkeeping()));
    // A profile the store did not take is not listed (the commands told why).
    if (!m_hub.storeCommands().addProfile(profile)) {
        return;
    }
    // New profiles go to the top of the list, and the shared data's profile lists are refreshed to
    // match.
    m_model->insertAtTop(profile);
    m_hub.updateSharedData(SharedDataMode::profileLists);
}

void ProfileViewController::duplicateProfile()
{
    // The clicked row wins over the selected one; with neither holding a profile, nothing is
    // duplicated.
    const auto source = blockerProfileForClickedRow();
    if (!source) {
        return;
    }
    auto copy = std::make_shared<BlockerProfile>(source->duplicate(m_hub.ruleBookkeeping()));
    const auto sourceID = identifierOf(source);
    auto hub = m_hub.shared();
    // The lambda holds the hub's shared pointer and the copy by value, so it can run on the global
    // queue after this method has returned.
    const auto store = [hub, sourceID, copy] { return hub->storeProfileDuplicate(sourceID, copy); };
    // A source with exactly 20000 custom rules is duplicated inline; one with 20001 goes to the
    // global queue.
    if (m_hub.storeCommands().rulesCount(sourceID) <= kLargeProfileRules) {
        // Inline, only the busy flag is raised; both outcomes end in endProgress, through
        // insertDuplicate on success.
        m_active = true;
        if (store()) {
            insertDuplicate(copy);
        } else {
            endProgress();
        }
        return;
    }
    beginProgress();
    // The store work still runs if the controller is destroyed meanwhile; only the main-queue step
    // is skipped.
    platform::globalQueue().async([store, copy, self = QPointer(this)] {
        const bool stored = store();
        platform::mainQueue().async([copy, self, stored] {
            if (!self) {
                return;
            }
            if (stored) {
                self->insertDuplicate(copy);
            } else {
                self->endProgress();
            }
        });
    });
}

void ProfileViewController::insertDuplicate(const BlockerProfilePtr& copy)
{
    m_model->insertAtTop(copy);
    endProgress();
    // The table becomes first responder so the new top row can be worked on from the keyboard.
    windowKey();
}

// Rename.

void ProfileViewController::renameProfile()
{
    const int row = clickedOrSelectedRow();
    // Nothing happens while interfaceState reports appActive, or when the row holds no profile.
    if (m_hub.interfaceState().appActive() || !m_model->blockerProfileForRow(row)) {
        return;
    }
    // The rename flag is raised before editing starts; renameEnded checks it, so an editor that
    // closes outside a rename changes nothing. The add button stays disabled until then.
    m_hub.interfaceState().setRenameProfile(true);
    m_addButton->setEnabled(false);
    m_tableView->edit(m_model->index(row));
}

void ProfileViewController::renameChanged(QLineEdit& field)
{
    TextCleansing::cleanseKeepingCaret(field);
}

void ProfileViewController::renameEnded(QWidget* editor)
{
    // Without a rename in progress the add button and flag are left as they are.
    if (!m_hub.interfaceState().renameProfile()) {
        return;
    }
    m_addButton->setEnabled(true);
    m_hub.interfaceState().setRenameProfile(false);
    auto* field = qobject_cast<QLineEdit*>(editor);
    // The profile is taken from the table's current index when editing ends.
    const int row = m_tableView->currentIndex().row();
    const auto profile = m_model->blockerProfileForRow(row);
    if (!field || !profile) {
        return;
    }
    // A name that renamedProfileName reduces to empty leaves the profile and store untouched.
    const auto name = renamedProfileName(field->text().toStdString());
    if (name.empty()) {
        return;
    }
    // The old name is kept so the row can be restored when the store refuses the update and
    // returns no profile.
    const auto oldName = profile->name();
    profile->setName(name);
    const auto saved = m_hub.storeCommands().updateProfile(profile);
    if (!saved.result) {
        // The row shows the name the store holds.
        profile->setName(saved.profile ? saved.profile->name() : oldName);
        m_model->refreshRow(row);
        return;
    }
    m_model->refreshRow(row);
    const auto id = identifierOf(profile);
    // The hub's selected profile is replaced by the list's object, while the active profile gets a
    // separate copy.
    if (identifierOf(m_hub.selectedProfile()) == id) {
        m_hub.setSelectedProfile(profile);
    }
    if (identifierOf(m_hub.activeProfile()) == id) {
        m_hub.setActiveProfile(std::make_shared<BlockerProfile>(profile->copy()));
    }
    m_hub.updateSharedData(SharedDataMode::profileLists);
}

// Delete.

void ProfileViewController::removeProfile()
{
    confirmDeletion(clickedOrSelectedRow());
}

bool ProfileViewController::deleteTaken() const
{
    // The list has the focus, or had it before the menu bar took it.
    const bool focused = editFocusWidget() == m_tableView;
    // The kind decides whether the selection is the default, the active or another profile.
    const auto selected =
        profileKind(m_model->blockerProfileForRow(selectedRow()), activeProfileID());
    // Delete needs the focus, a selected row, an idle sidebar and a deletable kind, as
    // deleteKeyTaken judges them.
    return deleteKeyTaken(focused, selectedRow() >= 0, m_active, selected);
}

bool ProfileViewController::deleteSelectedProfile()
{
    if (!deleteTaken()) {
        return false;
    }
    confirmDeletion(selectedRow());
    return true;
}

bool ProfileViewController::validateEditCommand(EditCommand command) const
{
    // Only the remove command is offered, and only when both the sidebar's delete rule and the
    // Delete key's rule allow it.
    return command == EditCommand::remove &&
           validateSidebarItem(sidebar_action::kDelete, menuState()) && deleteTaken();
}

void ProfileViewController::performEditCommand(EditCommand command)
{
    // Checked again because the state may change between validation and performing.
    if (validateEditCommand(command)) {
        deleteSelectedProfile();
    }
}

void ProfileViewController::confirmDeletion(int row)
{
    const auto profile = m_model->blockerProfileForRow(row);
    if (!profile) {
        return;
    }
    // The identifier is captured, not the row, since rows can move before the alert is answered.
    const auto id = identifierOf(profile);
    m_hub.showDeleteAlert(
        localizedString("Are you sure you want to delete the profile?"),
        localizedString("You will not be able to undo or restore the deleted profile."),
        [self = QPointer(this), id](ModalResponse response) {
            // The row is found again: the list may have moved while the alert was up.
            if (self && response == kAlertFirstButtonReturn) {
                self->deleteProfile(self->m_model->rowOf(id));
            }
        });
}

void ProfileViewController::deleteProfile(int row)
{
    const auto profile = m_model->blockerProfileForRow(row);
    // Only profiles of kind other are deleted; the default and the active profile are refused here
    // as well as in the menus.
    const auto kind = profileKind(profile, activeProfileID());
    if (kind != ProfileKind::other) {
        return;
    }
    const auto id = identifierOf(profile);
    // A small profile's row leaves once the store let it go; one the store
    // kept stays listed (the commands told why).
    if (m_hub.storeCommands().rulesCount(id) <= kLargeProfileRules) {
        // Inline, the busy flag is set by hand; success clears it through finishDeletion's
        // endProgress, failure clears it directly.
        m_active = true;
        if (m_hub.storeCommands().removeProfiles({id})) {
            finishDeletion(profile);
        } else {
            m_active = false;
        }
        return;
    }
    beginProgress();
    // A large profile's row goes at once, and comes back when the store kept it.
    removeProfileRow(id);
    platform::globalQueue().async([hub = m_hub.shared(), id, profile, self = QPointer(this)] {
        const bool removed = hub->storeCommands().removeProfiles({id}).ok();
        platform::mainQueue().async([profile, self, removed] {
            if (!self) {
                return;
            }
            if (removed) {
                self->finishDeletion(profile);
            } else {
                self->loadMoreData();
                self->endProgress();
            }
        });
    });
}

void ProfileViewController::removeProfileRow(const std::string& blockerProfileID)
{
    const int row = m_model->rowOf(blockerProfileID);
    if (row < 0) {
        return;
    }
    // Taken before removeAt, since removing shifts the rows that follow.
    const bool wasSelected = row == selectedRow();
    m_model->removeAt(row);
    if (!wasSelected) {
        return;
    }
    // rowAfterDeletion picks the row now at the deleted position or before it; with none, the
    // hub's selection becomes empty.
    const auto next = rowAfterDeletion(row, m_model->rowCount());
    const auto successor = next ? m_model->blockerProfileForRow(*next) : nullptr;
    m_hub.setSelectedProfile(successor);
    // The reselection looks the successor up by identifier after the delay, so rows moving
    // meanwhile do not misdirect it.
    platform::after(kReselectDelay, platform::mainQueue(),
                    [self = QPointer(this), successorID = identifierOf(successor)] {
                        if (self) {
                            self->selectTableIndex(self->m_model->rowOf(successorID));
                        }
                    });
}

void ProfileViewController::finishDeletion(const BlockerProfilePtr& profile)
{
    const auto id = identifierOf(profile);
    removeProfileRow(id);
    // The profile's files go first, then its rules leave the bookkeeping through remove.
    m_hub.removeProfileFiles(id);
    endProgress();
    profile->remove(m_hub.ruleBookkeeping());
    m_hub.updateSharedData(SharedDataMode::profileLists);
    const int remaining = m_model->rowCount();
    // The counter changes only when one or two profiles remain: one sets profilesCounter to 2, two
    // set it to 3.
    if (remaining != 1 && remaining != 2) {
        return;
    }
    m_hub.appState().update(
        [remaining](AppStateData& state) { state.profilesCounter = remaining == 1 ? 2 : 3; });
    m_hub.appState().saveData();
    // kProfileChanged is posted only in the cases that changed the counter.
    post(notifications::kProfileChanged, this);
}

void ProfileViewController::deleteAllProfiles()
{
    m_hub.showDeleteAlert(
        localizedString("Are you sure you want to delete all profiles?"),
        localizedString("All profiles will be deleted except the default and active profiles. You "
                        "will not be able to undo or restore any of the deleted profiles."),
        [self = QPointer(this)](ModalResponse response) {
            if (!self || response != kAlertFirstButtonReturn) {
                return;
            }
            // Victims are collected on the main thread from the list, skipping the default and the
            // active profile.
            std::vector<std::string> victims;
            for (const auto& profile : self->m_model->blockerProfiles()) {
                if (profileKind(profile, self->activeProfileID()) == ProfileKind::other) {
                    victims.push_back(identifierOf(profile));
                }
            }
            self->beginProgress();
            // The selected profile is reselected afterwards if it is still listed.
            const auto keep = identifierOf(self->m_hub.selectedProfile());
            platform::globalQueue().async([hub = self->m_hub.shared(), victims, keep, self] {
                // Profiles the store kept (the commands told why) keep their
                // files and counters, and the list shows them.
                if (hub->storeCommands().removeProfiles(victims)) {
                    for (const auto& id : victims) {
                        hub->removeProfileFiles(id);
                    }
                    // Each removed profile's crCounter entry goes too, and the state is saved
                    // once.
                    hub->appState().update([&](AppStateData& state) {
                        for (const auto& id : victims) {
                            state.crCounter.remove(id);
                        }
                    });
                    hub->appState().saveData();
                }
                // Profiles that cannot be read (logged) leave the list and the
                // counter as they are.
                auto profiles = hub->storeCommands().profiles();
                hub->updateSharedData(SharedDataMode::profileLists);
                // A single remaining profile sets profilesCounter to 2, as finishDeletion does.
                if (profiles && profiles->size() == 1) {
                    hub->appState().update([](AppStateData& state) { state.profilesCounter = 2; });
                    hub->appState().saveData();
                }
                // The lambda is mutable so the optional list can be moved out of its capture.
                platform::mainQueue().async([profiles = std::move(profiles), keep, self]() mutable {
                    if (!self) {
                        return;
                    }
                    if (profiles) {
                        self->m_model->resetProfiles(std::move(*profiles));
                    }
                    int row = self->m_model->rowOf(keep);
                    if (row < 0) {
                        // When the kept profile is gone, the active profile's row is selected; if
                        // that is missing too, rowOf's -1 becomes row 0.
                        row = std::max(self->m_model->rowOf(self->activeProfileID()), 0);
                    }
                    self->selectTableIndex(row);
                    self->endProgress();
                });
            });
        });
}

// Files.

void ProfileViewController::importData()
{
    OpenPanelOptions options;
    options.message = localized("Import a file.");
    // The panel offers only .quillmere files.
    options.allowedFileTypes = {QStringLiteral("quillmere")};
    m_services.panels->beginOpenPanel(
        window(), options, [self = QPointer(this)](const PanelResult& result) {
            if (self && result.response == kModalResponseOK) {
                self->fileDataHandler()->importData(result.path.toStdString());
            }
        });
}

void ProfileViewController::exportData()
{
    SavePanelOptions options;
    // The suggested name is the localized "Profile" plus the .quillmere extension.
    options.nameFieldStringValue = localized("Profile") + QStringLiteral(".quillmere");
    options.allowedFileTypes = {QStringLiteral("quillmere")};
    m_services.panels->beginSavePanel(
        window(), options, [self = QPointer(this)](const PanelResult& result) {
            if (self && result.response == kModalResponseOK) {
                // The export carries the profile with its custom rules and keeps the panel's
                // hidden-extension choice.
                self->fileDataHandler()->exportData(result.path.toStdString(),
                                                    FileOption::profileWithCustomRules,
                                                    result.extensionHidden);
            }
        });
}

void ProfileViewController::openFile(const platform::Notification& notification)
{
    // A missing or non-string "url" entry ends the import before any file is touched.
    const auto* url = notification.userInfo.find("url");
    const auto* text = url ? url->get<std::string>() : nullptr;
    if (!text) {
        return;
    }
    const QUrl fileURL(QString::fromStdString(*text));
    // A file URL becomes its local path; any other text is used as a path unchanged.
    const QString path =
        fileURL.isLocalFile() ? fileURL.toLocalFile() : QString::fromStdString(*text);
    fileDataHandler()->importData(path.toStdString());
}

void ProfileViewController::addExamples()
{
    // The handler keeps itself alive while its work runs.
    m_services.makeFileDataHandler()->addExamplesToProfile(m_hub.selectedProfile());
}

std::filesystem::path ProfileViewController::sharedProfilePath()
{
    const auto folder = FileHandler(FileLocation::applicationFolder).path();
    // Without an application folder the path is empty, and shareProfileMenuAction then does
    // nothing.
    return folder ? *folder / (localized("Profile") + QStringLiteral(".quillmere")).toStdString()
                  : std::filesystem::path();
}

void ProfileViewController::shareProfileMenuAction()
{
    const auto path = sharedProfilePath();
    const auto profile = m_hub.selectedProfile();
    // A live picker blocks a second share; once the picker is deleted the QPointer clears and
    // sharing can start again.
    if (m_sharePicker || path.empty() || !profile) {
        return;
    }
    // A failed write removes whatever was written to the share file.
    if (!fileDataHandler()->shareData(profile, path, FileOption::profileWithCustomRules, false)) {
        removeSharedProfile();
        return;
    }
    auto hub = m_hub.shared();
    m_sharePicker = new SharingServicePicker(
        path, *m_services.panels,
        [hub](const QString& message, const QString& information) {
            hub->showOkayAlert(message.toStdString(), information.toStdString(), nullptr);
        },
        this);
    // When the picker finishes, the share file is removed and the picker deleted later, outside
    // its own signal.
    connect(m_sharePicker, &SharingServicePicker::finished, this, [this] {
        removeSharedProfile();
        m_sharePicker->deleteLater();
    });
    m_sharePicker->showRelativeToWidget(m_shareButton);
}

void ProfileViewController::removeSharedProfile()
{
    // Errors are ignored, so a share file that is already gone is not a failure.
    std::error_code ignored;
    std::filesystem::remove(sharedProfilePath(), ignored);
}

} // namespace qm
