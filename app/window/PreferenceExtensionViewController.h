#pragma once

#include "app/controls/MainViewController.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace qm {

class PreferencesHub;

// The Extensions page of the preferences: whether the browser has the content
// blocker and the toolbar extension enabled, as the rule controller last
// heard, redrawn on "statusUpdate"; each Open button asks the browser to show
// its settings of that extension. Main thread only.
class PreferenceExtensionViewController final : public MainViewController {
    Q_OBJECT

public:
    explicit PreferenceExtensionViewController(PreferencesHub& hub, QWidget* parent = nullptr);
    ~PreferenceExtensionViewController() override;

    QLabel* blockerExtensionImageView() const { return m_blocker.imageView; }
    QLabel* blockerExtensionStatusLabel() const { return m_blocker.statusLabel; }
    QPushButton* blockerOpenButton() const { return m_blocker.openButton; }
    QLabel* safariExtensionImageView() const { return m_safari.imageView; }
    QLabel* safariExtensionStatusLabel() const { return m_safari.statusLabel; }
    QPushButton* safariOpenButton() const { return m_safari.openButton; }

    void updateExtensionStatus();
    // The browser told the extensions' states again ("statusUpdate").
    void updateStatusNotification();
    void blockerExtensionOpenAction();
    void safariExtensionOpenAction();

private:
    // One extension's line: its image, its text and its Open button.
    struct ExtensionLine {
        QPointer<QLabel> imageView;
        QPointer<QLabel> statusLabel;
        QPointer<QPushButton> openButton;
    };

    static ExtensionLine makeLine(const char* prefix, const char* openButtonName,
                                  const char* openButtonTitle);
    void showStatus(const ExtensionLine& line, bool enabled, const char* enabledText,
                    const char* disabledText);

    PreferencesHub& m_hub;
    ExtensionLine m_blocker;
    ExtensionLine m_safari;
    platform::NotificationCenter::Observation m_statusObservation;
};

} // namespace qm
