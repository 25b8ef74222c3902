#pragma once

#include "app/controls/CustomSwitch.h"
#include "app/controls/CustomTextField.h"
#include "app/controls/CustomView.h"
#include "app/controls/MainViewController.h"
#include "app/controls/ThemedViews.h"
#include "app/window/OptionSwitches.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QPointer>
#include <vector>

namespace qm {

class WindowHub;

// An option page of the detail pane (Ads and Trackers, Annoyances, Web
// Resources): a switch per rule family of the profile selected in the
// sidebar. Flipping one saves a changed copy of the profile as the selected
// one and has the hub recompile that family: added when on, removed when
// off. Nothing is kept here; the switches always show the hub's selected
// profile. The three pages below configure it. Main thread only.
class OptionPage : public MainViewController {
    Q_OBJECT

public:
    // One switch as the page shows it.
    struct Row {
        const OptionSwitch* option;
        QPointer<QLabel> nameTextField;
        QPointer<CustomTextField> descriptionTextField;
        QPointer<CustomSwitch> control;
    };

    ~OptionPage() override;

    OptionPageKind kind() const { return m_kind; }
    QLabel* titleTextField() const { return m_titleTextField; }
    const std::vector<Row>& rows() const { return m_rows; }
    // The page's switch of that outlet name; none when the page has none.
    CustomSwitch* switchNamed(QStringView outlet) const;

    void setup();
    void setupColors() override;
    void setupLabels();
    void setupText();
    void setupButtons();
    void setupAccessiblity();

    // A switch was flipped and shows its new state. A sender that is none of
    // the page's switches changes no field and asks for no family.
    void switchChanged(CustomSwitch* sender);

    // The selected profile changed, or sync merged changes: the switches
    // show the selected profile again.
    void profileChanged();
    void syncChangesNotification();

protected:
    // The page of the kind, in the kind's themed view.
    OptionPage(OptionPageKind kind, WindowHub& hub, QWidget* parent);

private:
    void buildView();
    void addObservers();

    const OptionPageKind m_kind;
    WindowHub& m_hub;
    QPointer<OptionView> m_view;
    QPointer<QLabel> m_titleTextField;
    std::vector<Row> m_rows;
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

// The Ads and Trackers page.
class ATViewController final : public OptionPage {
    Q_OBJECT
public:
    explicit ATViewController(WindowHub& hub, QWidget* parent = nullptr);
};

// The Annoyances page: social widgets and privacy banners.
class SMViewController final : public OptionPage {
    Q_OBJECT
public:
    explicit SMViewController(WindowHub& hub, QWidget* parent = nullptr);
};

// The Web Resources page.
class WRViewController final : public OptionPage {
    Q_OBJECT
public:
    explicit WRViewController(WindowHub& hub, QWidget* parent = nullptr);
};

} // namespace qm
