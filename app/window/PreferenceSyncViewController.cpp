/*
 * Builds the iCloud page and drives its check box from the sync controller's status. At
 * construction the box and the activity indicator show the current status. A click is checked for
 * a connection and an account, then posted as "syncStart" or "syncStop" and marked busy. The busy
 * state ends when "syncStatus" arrives on the main thread through observeOnMainThread; an error in
 * it brings an alert that returns the box to its former state. changeSyncActivity puts its widget
 * changes on the main queue and skips them if the page is gone by then.
 */
#include "app/window/PreferenceSyncViewController.h"

#include "app/core/SyncService.h"
#include "app/shell/MainThreadObserver.h"
#include "app/window/PreferencePageLayout.h"
#include "app/window/PreferenceValues.h"
#include "app/window/PreferencesHub.h"
#include "model/Localization.h"
#include "platform/MainQueue.h"

#include <QHBoxLayout>

namespace qm {

PreferenceSyncViewController::PreferenceSyncViewController(PreferencesHub& hub, QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    setAppController(&hub);
    setObjectName(QStringLiteral("PreferenceSyncViewController"));
    m_syncButton = makeCheckBox("syncButton", "Sync profiles and custom rules with iCloud");
    m_syncActivityIndicator = new ActivityIndicator(16);
    m_syncActivityIndicator->setObjectName(QStringLiteral("syncActivityIndicator"));

    PreferencePageLayout page(*this);
    auto* line = new QHBoxLayout;
    line->addWidget(m_syncButton);
    line->addWidget(m_syncActivityIndicator);
    page.addRow("iCloud:", line);
    page.addNote("Your profiles and custom rules stay the same on every computer signed "
                 "into your iCloud account.");
    viewDidLoad();

    // turningOn means busy and checked, turningOff means busy and unchecked, on means checked and
    // off means unchecked, both with the indicator hidden. Any other status leaves the box
    // unchecked, as created, with the indicator hidden.
    const auto status = m_hub.cloudController().status();
    if (status == SyncStatus::turningOn || status == SyncStatus::turningOff) {
        // Queued, so the indicator appears only after the constructor has returned.
        changeSyncActivity(true);
    } else {
        m_syncActivityIndicator->hide();
    }
    if (status == SyncStatus::on || status == SyncStatus::turningOn) {
        m_syncButton->setChecked(true);
    } else if (status == SyncStatus::off || status == SyncStatus::turningOff) {
        m_syncButton->setChecked(false);
    }
    connect(m_syncButton, &QCheckBox::clicked, this,
            &PreferenceSyncViewController::enableSyncAction);
    m_statusObservation = observeOnMainThread(notifications::kSyncStatus, this,
                                              [this](const platform::Notification& notification) {
                                                  syncCompletedNotification(notification);
                                              });
}

PreferenceSyncViewController::~PreferenceSyncViewController() = default;

void PreferenceSyncViewController::enableSyncAction()
{
    // Only turning sync on reaches the cloud; turning it off stops it here,
    // so it goes ahead offline and without an account.
    const bool turningOn = m_syncButton->isChecked();
    // These checks apply only to turning sync on.
    if (turningOn && !m_hub.internetConnection()) {
        refuse("An Internet connection is required.",
               "You are not connected to the Internet. Please check your connection and try "
               "again.");
        return;
    }
    // Any account status other than 1 refuses turning sync on.
    if (turningOn && m_hub.cloudController().accountStatus() != 1) {
        refuse("iCloud is not available.",
               "An iCloud account is required for using iCloud Sync. If you have an account "
               "then please make sure that you are signed into iCloud.");
        return;
    }
    // Marks the page busy before posting, so the box can't be clicked again until "syncStatus"
    // arrives.
    changeSyncActivity(true);
    if (turningOn) {
        platform::defaultCenter().post(std::string(notifications::kSyncStart), this);
    } else {
        platform::PlistDictionary userInfo;
        userInfo.set("keep", true);
        platform::defaultCenter().post(std::string(notifications::kSyncStop), this,
                                       std::move(userInfo));
    }
}

void PreferenceSyncViewController::changeSyncActivity(bool active)
{
    // The task runs later on the main queue. The QPointer turns it into a no-op if the page was
    // destroyed in the meantime.
    platform::mainQueue().async([page = QPointer(this), active] {
        if (!page) {
            return;
        }
        if (active) {
            disableWhileBusy(page->m_busy, {page->m_syncButton});
            page->m_syncActivityIndicator->startAnimation();
            page->m_syncActivityIndicator->show();
        } else {
            // Undoes the busy state: the box is enabled again and m_busy is released.
            page->m_syncButton->setEnabled(true);
            page->m_busy.reset();
            page->m_syncActivityIndicator->hide();
            page->m_syncActivityIndicator->stopAnimation();
        }
    });
}

void PreferenceSyncViewController::syncCompletedNotification(
    const platform::Notification& notification)
{
    changeSyncActivity(false);
    // A status without "error" only ends the activity, and the box keeps its clicked state.
    if (!notification.userInfo.find("error")) {
        return;
    }
    // The activity has already ended above; dismissing this alert flips the box back.
    refuse("iCloud is not available.",
           "iCloud can't be reached at this time. Please check your connection or try again "
           "later.");
}

void PreferenceSyncViewController::refuse(const char* message, const char* information)
{
    m_hub.showOkayAlert(localizedString(message), localizedString(information),
                        [page = QPointer(this)](ModalResponse) {
                            // Skipped if the page was destroyed while the alert was open.
                            if (page) {
                                flipBack(*page->m_syncButton);
                            }
                        });
}

} // namespace qm
