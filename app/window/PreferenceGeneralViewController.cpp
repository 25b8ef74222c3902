/*
 * Builds the General preferences page from two check boxes and two pop-ups, fills them from the
 * hub's app state, and writes each user change back to it. Pop-up items map to stored integers 1
 * to count through valueOfItem and selectItemOfValue, and check boxes go through showPreference
 * and storeCheckBox. The sidebar pop-up is also governed by applyAppearanceRule, which runs at
 * construction, on each change of focused window and on each appearance change, so under the dark
 * appearance it overrides whatever loadPreferences selected. Choosing a sidebar appearance saves
 * the state and then posts the sidebar-change notification.
 */
#include "app/window/PreferenceGeneralViewController.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/state/AppState.h"
#include "app/window/PreferencePageLayout.h"
#include "app/window/PreferenceValues.h"
#include "app/window/PreferencesHub.h"
#include "app/window/WindowNotifications.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>
#include <QWindow>

namespace qm {
namespace {

// Keys in the app state's preferences that these four controls read and write.
constexpr std::string_view kImportNames = "importNames";
constexpr std::string_view kStateProfiles = "stateProfiles";
constexpr std::string_view kSidebarAppearance = "sidebarAppearance";
constexpr std::string_view kHelp = "help";

// The pop-ups' items stand for the preference values 1, 2, ...
std::optional<std::int64_t> valueOfItem(const QComboBox& popUp, int index)
{
    // A negative index or one past the last item gives no value, so the caller writes nothing. On
    // the two-item sidebar pop-up, index 1 gives 2 and index 2 gives none.
    if (index < 0 || index >= popUp.count()) {
        return std::nullopt;
    }
    return index + 1;
}

// Selects the item of a stored value; any other value keeps the selection.
void selectItemOfValue(QComboBox& popUp, std::optional<std::int64_t> value)
{
    // The stored value 2 on the sidebar pop-up selects index 1 ("Dark"); 0, 3 or no value leaves
    // the current item as it is.
    if (value && *value >= 1 && *value <= popUp.count()) {
        popUp.setCurrentIndex(static_cast<int>(*value - 1));
    }
}

// The item order fixes the stored values 1, 2, ...; the pop-up has no parent until the page layout
// adds it.
QComboBox* makePopUp(const char* objectName, std::initializer_list<const char*> items)
{
    auto* popUp = new QComboBox;
    popUp->setObjectName(QString::fromLatin1(objectName));
    for (const char* item : items) {
        popUp->addItem(localized(item));
    }
    return popUp;
}

} // namespace

PreferenceGeneralViewController::PreferenceGeneralViewController(PreferencesHub& hub,
                                                                 QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    // Order matters: buildView creates the controls that loadPreferences and applyAppearanceRule
    // use, and the rule runs after loading so that the dark appearance wins over the stored
    // choice.
    setAppController(&hub);
    setObjectName(QStringLiteral("PreferenceGeneralViewController"));
    buildView();
    viewDidLoad();
    loadPreferences();
    applyAppearanceRule();
    // Fires on each change of the focused window, including when focus leaves the application, and
    // each time reapplies the rule.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &PreferenceGeneralViewController::windowBecomeKeyNotification);
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            &PreferenceGeneralViewController::applyAppearanceRule);
}

PreferenceGeneralViewController::~PreferenceGeneralViewController() = default;

void PreferenceGeneralViewController::buildView()
{
    m_importNamesButton =
        makeCheckBox("importNamesButton", "Keep the names of imported custom rules");
    m_stateProfilesButton = makePopUp("stateProfilesButton",
                                      {"Last Selected Profile", "First Profile", "Active Profile"});
    m_sidebarAppearanceButton = makePopUp("sidebarAppearanceButton", {"Light", "Dark"});
    m_helpButton = makeCheckBox("helpButton", "Show the help button in the custom-rule form");

    PreferencePageLayout page(*this);
    page.addRow("Profile at start:", m_stateProfilesButton);
    page.addRow("Sidebar:", m_sidebarAppearanceButton);
    page.addRow("Import:", m_importNamesButton);
    page.addRow("Custom rules:", m_helpButton);

    // clicked and activated fire only on user actions, not on setChecked or setCurrentIndex, so
    // loading and the appearance rule never write back.
    connect(m_importNamesButton, &QCheckBox::clicked, this,
            &PreferenceGeneralViewController::importNamesAction);
    connect(m_stateProfilesButton, &QComboBox::activated, this,
            &PreferenceGeneralViewController::stateProfilesAction);
    connect(m_sidebarAppearanceButton, &QComboBox::activated, this,
            &PreferenceGeneralViewController::sidebarAppearanceAction);
    connect(m_helpButton, &QCheckBox::clicked, this, &PreferenceGeneralViewController::helpAction);
}

void PreferenceGeneralViewController::loadPreferences()
{
    const auto& state = m_hub.appState();
    showPreference(*m_importNamesButton, state, kImportNames);
    showPreference(*m_helpButton, state, kHelp);
    selectItemOfValue(*m_stateProfilesButton, preferenceInteger(state, kStateProfiles));
    selectItemOfValue(*m_sidebarAppearanceButton, preferenceInteger(state, kSidebarAppearance));
}

void PreferenceGeneralViewController::windowBecomeKeyNotification()
{
    applyAppearanceRule();
}

void PreferenceGeneralViewController::applyAppearanceRule()
{
    // Dark shows item 1 without storing it, so the stored choice survives.
    if (ApplicationAppearance::instance().isDark()) {
        m_sidebarAppearanceButton->setCurrentIndex(1);
        m_sidebarAppearanceButton->setEnabled(false);
        return;
    }
    // Reads the stored value again because an earlier dark pass moved the selection to "Dark". If
    // nothing valid is stored, that selection stays.
    selectItemOfValue(*m_sidebarAppearanceButton,
                      preferenceInteger(m_hub.appState(), kSidebarAppearance));
    m_sidebarAppearanceButton->setEnabled(true);
}

void PreferenceGeneralViewController::importNamesAction()
{
    storeCheckBox(m_hub.appState(), kImportNames, *m_importNamesButton);
}

void PreferenceGeneralViewController::stateProfilesAction(int index)
{
    if (const auto value = valueOfItem(*m_stateProfilesButton, index)) {
        setPreference(m_hub.appState(), kStateProfiles, *value);
    }
    // Saves even when no value was written, as sidebarAppearanceAction does.
    m_hub.appState().saveData();
}

void PreferenceGeneralViewController::sidebarAppearanceAction(int index)
{
    if (const auto value = valueOfItem(*m_sidebarAppearanceButton, index)) {
        setPreference(m_hub.appState(), kSidebarAppearance, *value);
    }
    m_hub.appState().saveData();
    // Posted after setPreference and saveData, so the new value is already in the state when
    // observers get the notification.
    platform::defaultCenter().post(std::string(notifications::kSidebarChange), this);
}

void PreferenceGeneralViewController::helpAction()
{
    storeCheckBox(m_hub.appState(), kHelp, *m_helpButton);
}

} // namespace qm
