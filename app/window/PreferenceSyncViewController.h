#pragma once

#include "app/controls/ActivityIndicator.h"
#include "app/controls/BusyWhile.h"
#include "app/controls/MainViewController.h"
#include "platform/NotificationCenter.h"

#include <QCheckBox>
#include <QPointer>
#include <optional>

namespace qm {

class PreferencesHub;

// The iCloud Sync page of the preferences: a check box that asks the sync
// controller to turn sync on ("syncStart") or off ("syncStop" with "keep"),
// and the activity while it works. Without a network connection or an
// available account the click is refused with an alert and undone. Main
// thread only; "syncStatus" may come from the sync queue.
class PreferenceSyncViewController final : public MainViewController {
    Q_OBJECT

public:
    explicit PreferenceSyncViewController(PreferencesHub& hub, QWidget* parent = nullptr);
    ~PreferenceSyncViewController() override;

    QCheckBox* syncButton() const { return m_syncButton; }
    ActivityIndicator* syncActivityIndicator() const { return m_syncActivityIndicator; }

    // The check box was clicked and shows its new state.
    void enableSyncAction();
    // Shows (true) or ends the activity, later on the main queue.
    void changeSyncActivity(bool active);

private:
    void syncCompletedNotification(const platform::Notification& notification);
    // The alert; on dismissal the check box returns to its former state.
    void refuse(const char* message, const char* information);

    PreferencesHub& m_hub;
    QPointer<QCheckBox> m_syncButton;
    QPointer<ActivityIndicator> m_syncActivityIndicator;
    // Holds the box's focus while sync turns on or off.
    std::optional<BusyWhile> m_busy;
    platform::NotificationCenter::Observation m_statusObservation;
};

} // namespace qm
