#pragma once

#include "app/controls/MainViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

namespace qm {

class PreferencesHub;

// The General page of the preferences: imported names, the profile selected
// at start, the sidebar's appearance and help. Each user change writes its
// preference and saves at once. Under the dark appearance the sidebar's
// pop-up shows its dark item and is disabled. Main thread only.
class PreferenceGeneralViewController final : public MainViewController {
    Q_OBJECT

public:
    explicit PreferenceGeneralViewController(PreferencesHub& hub, QWidget* parent = nullptr);
    ~PreferenceGeneralViewController() override;

    QCheckBox* importNamesButton() const { return m_importNamesButton; }
    QComboBox* stateProfilesButton() const { return m_stateProfilesButton; }
    QComboBox* sidebarAppearanceButton() const { return m_sidebarAppearanceButton; }
    QCheckBox* helpButton() const { return m_helpButton; }

    // The actions, as a click or a choice of item runs them. A pop-up item
    // outside its items writes nothing; the state is saved all the same.
    void importNamesAction();
    void stateProfilesAction(int index);
    void sidebarAppearanceAction(int index);
    void helpAction();

    // Dark: the sidebar pop-up shows item 1, disabled; otherwise it shows
    // the stored item and is enabled.
    void applyAppearanceRule();
    // A window of the application became the focused one: the rule again.
    void windowBecomeKeyNotification();

private:
    void buildView();
    void loadPreferences();

    PreferencesHub& m_hub;
    QPointer<QCheckBox> m_importNamesButton;
    QPointer<QComboBox> m_stateProfilesButton;
    QPointer<QComboBox> m_sidebarAppearanceButton;
    QPointer<QCheckBox> m_helpButton;
};

} // namespace qm
