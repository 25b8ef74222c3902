/*
 * Builds the three option pages from the switch table. Each page takes its kind's rows, lays them
 * out in its themed view inside a scroll view, and keeps every switch in step with the hub's
 * selected profile. The constructor runs a fixed order (build, view loaded, setup, accessibility,
 * observers), because each setup step reads the rows and title that buildView made, and the
 * accessibility texts read the states that setupButtons set. A flipped switch goes through
 * switchChanged, which checks the blocker and the selection, saves a changed copy through the
 * store commands, and asks the hub to reload that family. Profile and sync notifications redraw
 * the switches.
 */
#include "app/window/OptionPage.h"

#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomSwitch.h"
#include "app/controls/CustomTextField.h"
#include "app/controls/ThemedViews.h"
#include "app/core/AppNotifications.h"
#include "app/core/StoreCommands.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainThreadObserver.h"
#include "app/window/FirstResponderFilter.h"
#include "app/window/PageLayout.h"
#include "app/window/WindowHub.h"
#include "app/window/WindowNotifications.h"
#include "model/ReloadOperation.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {
namespace {

// Point sizes of each row's name and description; the title's size comes from the page traits
// instead.
constexpr double kNameSize = 16;
constexpr double kDescriptionSize = 14;

// Picks the themed view class of the kind. adsAndTrackers breaks to the shared return, so it and
// any value outside the three cases get an ATView.
OptionView* makeOptionView(OptionPageKind kind)
{
    switch (kind) {
    case OptionPageKind::annoyances:
        return new SMView;
    case OptionPageKind::webResources:
        return new WRView;
    case OptionPageKind::adsAndTrackers:
        break;
    }
    return new ATView;
}

} // namespace

OptionPage::OptionPage(OptionPageKind kind, WindowHub& hub, QWidget* parent)
    : MainViewController(parent)
    , m_kind(kind)
    , m_hub(hub)
{
    setAppController(&hub);
    setObjectName(QString::fromLatin1(optionPageTraits(kind).objectName));
    // buildView must come first, because setup, setupAccessiblity and the observers all walk
    // m_rows and the title it creates.
    buildView();
    viewDidLoad();
    setup();
    // Runs after setup so that the tooltips and help follow the checked states setupButtons has
    // just set.
    setupAccessiblity();
    addObservers();
}

OptionPage::~OptionPage() = default;

ATViewController::ATViewController(WindowHub& hub, QWidget* parent)
    : OptionPage(OptionPageKind::adsAndTrackers, hub, parent)
{
}

SMViewController::SMViewController(WindowHub& hub, QWidget* parent)
    : OptionPage(OptionPageKind::annoyances, hub, parent)
{
}

WRViewController::WRViewController(WindowHub& hub, QWidget* parent)
    : OptionPage(OptionPageKind::webResources, hub, parent)
{
}

void OptionPage::buildView()
{
    OptionView* view = makeOptionView(m_kind);
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("titleTextField"));
    m_titleTextField = title;
    // One row per switch of this page's span of the table, in table order. Each closure captures
    // its own switch, so switchChanged can tell which row was flipped.
    for (const auto& option : optionSwitches(m_kind)) {
        Row row{&option, new QLabel, new CustomTextField, new CustomSwitch};
        row.nameTextField->setObjectName(QString::fromLatin1(option.nameOutlet));
        row.descriptionTextField->setObjectName(QString::fromLatin1(option.descriptionOutlet));
        row.control->setObjectName(QString::fromLatin1(option.switchOutlet));
        takeTabFocusOnly(*row.control);
        CustomSwitch* control = row.control;
        row.control->setAction([this, control] { switchChanged(control); });
        m_rows.push_back(row);
    }
    view->titleTextField = title;
    // The themed view gets the same widgets, so its setupColors can colour them.
    for (const Row& row : m_rows) {
        view->rows.push_back(
            {row.nameTextField.data(), row.descriptionTextField.data(), row.control});
    }
    m_view = view;

    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(kPageMargins);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(kPageTitleSpacing);
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        // A separator goes only between rows: three rows give two separators, and a page of one
        // row gets none.
        if (index > 0) {
            layout->addWidget(new PageSeparator);
        }
        const Row& row = m_rows[index];
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, kRowPadding, 0, kRowPadding);
        line->setSpacing(kRowSpacing);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(row.nameTextField);
        texts->addWidget(row.descriptionTextField);
        line->addLayout(texts, 1);
        line->addWidget(row.control, 0, Qt::AlignVCenter);
        layout->addLayout(line);
    }
    // The trailing stretch keeps the rows at the top when the page is taller than its content.
    layout->addStretch(1);

    // The scroll view takes m_view as its widget, and the outer layout makes the scroll view fill
    // this page with no margins.
    auto* scrollView = makePageScrollView(m_view);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollView);
}

CustomSwitch* OptionPage::switchNamed(QStringView outlet) const
{
    // Linear search by switch outlet name over this page's rows, so a name that belongs to another
    // page returns nullptr.
    for (const auto& row : m_rows) {
        if (outlet == QLatin1StringView(row.option->switchOutlet)) {
            return row.control;
        }
    }
    return nullptr;
}

void OptionPage::setup()
{
    setupColors();
    setupLabels();
    setupText();
    setupButtons();
}

void OptionPage::setupColors()
{
    MainViewController::setupColors();
    // The themed view colours the title, the names, the descriptions and
    // the switches, now and on every change of appearance.
    if (m_view) {
        m_view->setupColors();
    }
}

void OptionPage::setupLabels()
{
    m_titleTextField->setFont(CustomFont::fontWithSizeAndWeight(optionPageTraits(m_kind).titleSize,
                                                                FontWeight::semibold));
    for (const auto& row : m_rows) {
        row.nameTextField->setFont(
            CustomFont::fontWithSizeAndWeight(kNameSize, FontWeight::regular));
        row.descriptionTextField->setFont(
            CustomFont::fontWithSizeAndWeight(kDescriptionSize, FontWeight::regular));
    }
}

void OptionPage::setupText()
{
    m_titleTextField->setText(localized(optionPageTraits(m_kind).title));
    for (const auto& row : m_rows) {
        row.nameTextField->setText(localized(row.option->name));
        row.descriptionTextField->setText(localized(row.option->description));
    }
}

void OptionPage::setupButtons()
{
    const auto profile = m_hub.selectedProfile();
    for (const auto& row : m_rows) {
        // With no selected profile every switch shows off; otherwise a switch is on when its
        // field's getter returns any non-zero value.
        row.control->setChecked(profile && ((*profile).*(row.option->value))() != 0);
    }
}

void OptionPage::setupAccessiblity()
{
    for (const auto& row : m_rows) {
        // Label and help both follow the current state: an on switch reads "Disable" and gets its
        // helpOn text, for example "Disables block ads".
        const bool on = row.control->checked();
        const QString label = localized(on ? "Disable" : "Enable");
        row.control->setToolTip(label);
        // A screen reader announces what a click does and, by the help, to
        // which family.
        row.control->setAccessibleName(label);
        row.control->setAccessibleDescription(
            localized(on ? row.option->helpOn : row.option->helpOff));
    }
}

void OptionPage::switchChanged(CustomSwitch* sender)
{
    // The switch already shows its new state, so each early exit flips it back to match the
    // unchanged profile.
    const auto revert = [sender] {
        if (sender) {
            sender->setChecked(!sender->checked());
        }
    };
    // With the blocker not enabled, a notice is posted for the alert and nothing is stored.
    if (!m_hub.checkBlockerEnabled()) {
        platform::defaultCenter().post(std::string(notifications::kBlockerAlert), this);
        revert();
        return;
    }
    const auto selected = m_hub.selectedProfile();
    if (!selected) {
        platform::generalLog().error("OptionPage: a switch was flipped without a selected profile");
        revert();
        return;
    }
    const bool on = sender && sender->checked();
    // The profile is shared with the hub and other pages: a changed copy
    // takes its place.
    auto profile = std::make_shared<BlockerProfile>(selected->copy());
    // Stays none, and no field changes, when the sender is not one of this page's switches.
    ReloadType reloadType = ReloadType::none;
    for (const auto& row : m_rows) {
        if (row.control == sender) {
            ((*profile).*(row.option->setValue))(on ? 1 : 0);
            reloadType = row.option->reloadType;
            break;
        }
    }
    // Switching on asks the hub to add the family's rules; switching off asks it to remove them.
    const auto operation = on ? ReloadOperation::add : ReloadOperation::remove;
    const auto saved = m_hub.storeCommands().updateProfile(profile);
    if (!saved.result) {
        // The switches show what the store holds (the commands told why);
        // nothing is compiled.
        if (saved.profile) {
            // The store's own copy, when one comes back, becomes the selected profile so that the
            // redrawn switches match what was kept.
            m_hub.setSelectedProfile(saved.profile);
        }
        setupButtons();
        setupAccessiblity();
        return;
    }
    // Only after a successful save does the copy replace the selected profile and the family get
    // recompiled.
    m_hub.setSelectedProfile(profile);
    m_hub.reloadProfileRules(profile, reloadType, operation, true, {});
    setupAccessiblity();
}

void OptionPage::profileChanged()
{
    setupButtons();
    setupAccessiblity();
}

void OptionPage::syncChangesNotification()
{
    // A merge may have changed the selected profile's fields.
    profileChanged();
}

// Both observations are held in m_observations for the page's life, and their callbacks run on the
// main thread.
void OptionPage::addObservers()
{
    m_observations.push_back(observeOnMainThread(notifications::kProfileChanged, this,
                                                 [this](const auto&) { profileChanged(); }));
    m_observations.push_back(observeOnMainThread(
        notifications::kSyncChanges, this, [this](const auto&) { syncChangesNotification(); }));
}

} // namespace qm
