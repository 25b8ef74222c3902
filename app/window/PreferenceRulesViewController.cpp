/*
 * Builds the Built-in Rules page as a grid of language check boxes, one for each code in data(),
 * and keeps each box in step with the "languages" dictionary in the app state's preferences. A
 * box's tag, column + 4 × row, is the only link between box, grid cell and code: buildView stores
 * the tag as a property and places the box at that cell, languageCodeForTag maps the tag back to
 * the code, and checkBoxWithTag finds the box by its cell. setupGrid checks boxes from one
 * snapshot, buttonAction writes one switch and asks the hub to apply it, and resetLanguagesAction
 * clears all of them.
 */
#include "app/window/PreferenceRulesViewController.h"

#include "app/shell/ApplicationLanguage.h"
#include "app/state/AppState.h"
#include "app/window/PreferencePageLayout.h"
#include "app/window/PreferencesHub.h"
#include "model/Localization.h"
#include "platform/System.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <map>

namespace qm {
namespace {

constexpr std::string_view kLanguagesKey = "languages";
// Name of the property under which each check box keeps its tag.
constexpr const char* kTagProperty = "tag";

// The language's name, the English key of its title.
const char* languageName(std::string_view code)
{
    static const std::map<std::string_view, const char*> names{
        {"ar", "Arabic"},    {"bg", "Bulgarian"},  {"zh", "Chinese"}, {"cs", "Czech"},
        {"nl", "Dutch"},     {"fr", "French"},     {"de", "German"},  {"he", "Hebrew"},
        {"hi", "Hindi"},     {"id", "Indonesian"}, {"it", "Italian"}, {"ja", "Japanese"},
        {"ko", "Korean"},    {"lv", "Latvian"},    {"pl", "Polish"},  {"pt", "Portuguese"},
        {"es", "Spanish"},   {"sk", "Slovak"},     {"sv", "Swedish"}, {"tr", "Turkish"},
        {"vi", "Vietnamese"}};
    // at() throws std::out_of_range for an unknown code, so every code in data() needs an entry
    // here.
    return names.at(code);
}

bool languageSwitchedOn(const AppStateData& data, std::string_view code)
{
    // A missing "languages", a value that is not a dictionary, a missing entry or one without an
    // integer all read as off.
    const auto* languages = data.preferences.find(kLanguagesKey);
    const auto* switches = languages ? languages->get<platform::PlistDictionary>() : nullptr;
    const auto* value = switches ? switches->find(code) : nullptr;
    return value && value->integerValue().value_or(0) != 0;
}

void storeLanguageSwitch(AppStateData& data, std::string_view code, bool on)
{
    auto* languages = data.preferences.find(kLanguagesKey);
    // A missing or non-dictionary "languages" is replaced by an empty dictionary, which drops the
    // old value. It is looked up again because the first pointer is null or points at the replaced
    // value.
    if (!languages || !languages->is<platform::PlistDictionary>()) {
        data.preferences.set(kLanguagesKey, platform::PlistDictionary());
        languages = data.preferences.find(kLanguagesKey);
    }
    // Turning a language off stores 0 instead of removing the entry.
    languages->get<platform::PlistDictionary>()->set(code, std::int64_t{on ? 1 : 0});
}

} // namespace

const std::vector<std::vector<std::string_view>>& PreferenceRulesViewController::data()
{
    // Each row holds at most kColumns codes; a longer row would give tags that overlap the next
    // row's. The 21 codes take tags 0 to 20.
    static const std::vector<std::vector<std::string_view>> rows{
        {"ar", "bg", "zh", "cs"}, {"nl", "fr", "de", "he"}, {"hi", "id", "it", "ja"},
        {"ko", "lv", "pl", "pt"}, {"es", "sk", "sv", "tr"}, {"vi"}};
    return rows;
}

std::optional<std::string_view> PreferenceRulesViewController::languageCodeForTag(int tag)
{
    if (tag < 0) {
        return std::nullopt;
    }
    // Tag 9 gives row 2, column 1, which is "id". Tag 21 gives row 5, column 1, past the single
    // code of that row, so none. Tag 24 gives row 6, past the last row, so none.
    const auto row = static_cast<std::size_t>(tag / kColumns);
    const auto column = static_cast<std::size_t>(tag % kColumns);
    if (row >= data().size() || column >= data()[row].size()) {
        return std::nullopt;
    }
    return data()[row][column];
}

PreferenceRulesViewController::PreferenceRulesViewController(PreferencesHub& hub, QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    setAppController(&hub);
    setObjectName(QStringLiteral("PreferenceRulesViewController"));
    buildView();
    viewDidLoad();
    // Runs after buildView, which creates the boxes it checks.
    setupGrid();
}

PreferenceRulesViewController::~PreferenceRulesViewController() = default;

void PreferenceRulesViewController::buildView()
{
    m_gridView = new QGridLayout;
    m_gridView->setObjectName(QStringLiteral("gridView"));
    m_gridView->setHorizontalSpacing(18);
    m_gridView->setVerticalSpacing(10);
    for (std::size_t row = 0; row < data().size(); ++row) {
        for (std::size_t column = 0; column < data()[row].size(); ++column) {
            const auto code = data()[row][column];
            auto* checkBox = new QCheckBox(localized(languageName(code)));
            checkBox->setObjectName(QStringLiteral("language_") + QString::fromLatin1(code));
            checkBox->setProperty(kTagProperty, static_cast<int>(column + kColumns * row));
            // clicked fires only on user clicks, so setChecked in setupGrid never reaches
            // buttonAction.
            connect(checkBox, &QCheckBox::clicked, this,
                    [this, checkBox] { buttonAction(checkBox); });
            m_gridView->addWidget(checkBox, static_cast<int>(row), static_cast<int>(column));
        }
    }
    m_resetButton = new QPushButton(localized("Reset"));
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    connect(m_resetButton, &QPushButton::clicked, this,
            &PreferenceRulesViewController::resetLanguagesAction);

    PreferencePageLayout page(*this);
    page.addNote("Besides English, block ads with the rules of these languages:");
    // The grid spans the form's width; the stretch pushes Reset to the trailing edge.
    page.form().addRow(m_gridView);
    auto* reset = new QHBoxLayout;
    reset->addStretch(1);
    reset->addWidget(m_resetButton);
    page.form().addRow(reset);
}

std::vector<QCheckBox*> PreferenceRulesViewController::checkBoxes() const
{
    std::vector<QCheckBox*> boxes;
    // Counts up until the first tag with no code. This reaches every box only because every row
    // except the last is full, so the tags have no gaps.
    for (int tag = 0; languageCodeForTag(tag); ++tag) {
        boxes.push_back(checkBoxWithTag(tag));
    }
    return boxes;
}

QCheckBox* PreferenceRulesViewController::checkBoxWithTag(int tag) const
{
    if (!languageCodeForTag(tag)) {
        return nullptr;
    }
    // An empty cell has no item and gives null.
    auto* item = m_gridView->itemAtPosition(tag / kColumns, tag % kColumns);
    return item ? qobject_cast<QCheckBox*>(item->widget()) : nullptr;
}

void PreferenceRulesViewController::setupGrid()
{
    const auto data = m_hub.appState().snapshot();
    for (auto* checkBox : checkBoxes()) {
        // Tags set in buildView all lie inside the grid, so the code is present here.
        const auto code = languageCodeForTag(checkBox->property(kTagProperty).toInt());
        checkBox->setChecked(languageSwitchedOn(data, *code));
    }
}

void PreferenceRulesViewController::buttonAction(QCheckBox* sender)
{
    // Nothing is stored on this path. When the alert is dismissed, setupGrid redraws every box
    // from the stored state, which undoes the click. The QPointer skips this if the page is gone
    // by then.
    if (!platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_5)) {
        m_hub.showOkayAlert(localizedString("Feature Not Available"),
                            localizedString("This feature is available on macOS 11.5 or above."),
                            [page = QPointer(this)](ModalResponse) {
                                if (page) {
                                    page->setupGrid();
                                }
                            });
        return;
    }
    // A null sender or a tag outside the grid returns without storing anything.
    const auto code =
        sender ? languageCodeForTag(sender->property(kTagProperty).toInt()) : std::nullopt;
    if (!code) {
        return;
    }
    const bool on = sender->isChecked();
    m_hub.appState().update([&](AppStateData& data) { storeLanguageSwitch(data, *code, on); });
    // Runs after update, so the hub sees the new switch.
    m_hub.applyLanguageChange();
}

void PreferenceRulesViewController::resetLanguagesAction()
{
    // Does nothing, not even unchecking, when activeLanguageRulePreferences holds one entry or
    // none.
    if (m_hub.appState().activeLanguageRulePreferences().size() <= 1) {
        return;
    }
    m_hub.appState().resetLanguagePreferences(true);
    // Clears the boxes directly instead of reading the state again through setupGrid.
    for (auto* checkBox : checkBoxes()) {
        checkBox->setChecked(false);
    }
    m_hub.applyLanguageChange();
}

} // namespace qm
