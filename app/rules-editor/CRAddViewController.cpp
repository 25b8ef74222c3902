/*
 * Builds and drives the custom-rule form: a scroll area of five sections above Help, Cancel and
 * Add buttons. Section signals go to handlers that clear the error message and re-run
 * validateDataForButton. That method enables Add only when formIsComplete accepts the inputs and
 * no browser check is running. setup prepares each showing: configureView resets every section,
 * fills it for a new rule or from the edited one, and then the website table's height is set from
 * the action. Filter-format changes come back from a popover through the delegate methods. While
 * that popover is open, the form's Return, Enter and Escape shortcuts are off.
 */
#include "app/rules-editor/CRAddViewController.h"

#include "app/controls/CustomButtons.h"
#include "app/rules-editor/AppliesToSection.h"
#include "app/rules-editor/CRAddViewControllerDelegate.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/FormWidgets.h"
#include "app/rules-editor/NameFilterSection.h"
#include "app/rules-editor/TypesSection.h"
#include "app/rules-editor/WebsitesSection.h"
#include "app/rules-editor/core/DetailPresentation.h"
#include "app/rules-editor/core/FormValidity.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/FilePanels.h"
#include "app/shell/MainThreadObserver.h"
#include "app/shell/PaneNotifications.h"
#include "app/shell/QtFilePanels.h"
#include "app/state/AppState.h"
#include "model/SafariRuleText.h"
#include "model/TextTransforms.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace qm {
namespace {

constexpr QMargins kFormMargins{20, 16, 20, 12};
// Website-list actions make the table the form's main content, so it gets 300 against 75 for
// content rules; configureConstraints applies this.
constexpr int kWebsiteRuleTable = 300;
constexpr int kContentRuleTable = 75;

QString typedText(const QLineEdit* field)
{
    // Emptiness is judged on cleansed, trimmed text, so a field holding only spaces counts as
    // empty.
    return QString::fromStdString(trim(cleansedString(field->text().toStdString())));
}

} // namespace

CRAddViewController::CRAddViewController(EditorHub& hub, QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    // The hub is held by reference, so it must outlive the form.
    setAppController(&hub);
    setObjectName(QStringLiteral("crAddViewController"));
    // Null makes setFilePanels create and own a QtFilePanels.
    setFilePanels(nullptr);
    // buildView must run first, because setupAccessibility reads buttons from the sections it
    // creates.
    buildView();
    setupAccessibility();
    viewDidLoad();
    addObservers();
}

CRAddViewController::~CRAddViewController()
{
    // Observations are cleared first so no preference notification reaches a form that is being
    // destroyed.
    m_observations.clear();
    // The children outlive this body: their end (a popover's, and the focus
    // it gives back) must not reach the form any more.
    disconnect(qApp, nullptr, this, nullptr);
    if (m_popover) {
        disconnect(m_popover, nullptr, this, nullptr);
        m_popover->close();
    }
}

void CRAddViewController::setFilePanels(FilePanels* panels)
{
    if (!panels) {
        m_ownPanels = std::make_unique<QtFilePanels>();
        panels = m_ownPanels.get();
    }
    // Panels passed in are not owned, so the caller must keep them alive for the form's lifetime.
    m_filePanels = panels;
}

const std::vector<std::string>& CRAddViewController::domains() const
{
    // The reference points into the websites section's list and reflects its current entries.
    return m_websites->entries();
}

bool CRAddViewController::preference(std::string_view key) const
{
    // A preference counts as on only if it exists and has a non-zero integer value; a missing or
    // non-integer value reads as false.
    return m_hub.appState().read([key](const AppStateData& state) {
        const auto* value = state.preferences.find(key);
        return value && value->integerValue().value_or(0) != 0;
    });
}

// ---------------------------------------------------------------- the view

void CRAddViewController::buildView()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_crAddView = new CRAddView;
    m_crAddView->setObjectName(QStringLiteral("crAddView"));
    root->addWidget(m_crAddView);
    auto* layout = new QVBoxLayout(m_crAddView);
    layout->setContentsMargins(kFormMargins);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("formScrollView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a control that takes no focus leaves the focus where it is.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = buildSections();
    scroll->setWidget(content);
    // After setWidget, which turns it on: the form's own background shows.
    content->setAutoFillBackground(false);
    // Stretch 1 gives the scroll area all spare height, and the button bar keeps its natural
    // height.
    layout->addWidget(scroll, 1);
    layout->addWidget(buildButtons());
    // These need the sections and buttons created just above.
    connectSections();
    connectAddView();
    addShortcuts();
}

void CRAddViewController::connectAddView()
{
    m_nameFilter->connectAddView(*m_crAddView);
    m_resourceTypes->connectAddView(*m_crAddView);
    m_loadTypes->connectAddView(*m_crAddView);
    m_websites->connectAddView(*m_crAddView);
    m_appliesTo->connectAddView(*m_crAddView);
    // Every focus change in the application recolours the field underlines. The destructor
    // disconnects this before the children go.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { changeLineColors(now); });
}

void CRAddViewController::changeLineColors(QWidget* focused)
{
    // Only the three text fields count; focus anywhere else passes null and clears the highlight.
    const bool input = focused && (focused == m_crAddView->ruleNameTextField ||
                                   focused == m_crAddView->urlFilterTextField ||
                                   focused == m_crAddView->selectorTextField);
    QWidget* field = input ? focused : nullptr;
    m_crAddView->setCurrentRespononder(field);
    m_crAddView->changeLineColors(field);
}

QWidget* CRAddViewController::buildSections()
{
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 4, 0);
    sections->setSpacing(kFormSectionSpacing);
    m_nameFilter = new NameFilterSection;
    m_resourceTypes = new TypesSection(TypesSection::Kind::resources);
    m_loadTypes = new TypesSection(TypesSection::Kind::loads);
    m_websites = new WebsitesSection(m_hub);
    m_appliesTo = new AppliesToSection;
    // The sections appear top to bottom in this order.
    for (QWidget* section : std::initializer_list<QWidget*>{m_nameFilter, m_resourceTypes,
                                                            m_loadTypes, m_websites, m_appliesTo}) {
        sections->addWidget(section);
    }
    // The stretch keeps the sections at the top when they are shorter than the viewport.
    sections->addStretch();
    return content;
}

QWidget* CRAddViewController::buildButtons()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 8, 0, 0);
    m_helpButton = new CustomButton(QStringLiteral("?"));
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    m_cancelButton = new CustomButton(localized("Cancel"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_createButton = new CustomDefaultButton(localized("Add"));
    m_createButton->setObjectName(QStringLiteral("createButton"));
    row->addWidget(m_helpButton);
    row->addStretch();
    row->addWidget(m_cancelButton);
    row->addWidget(m_createButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &CRAddViewController::cancel);
    connect(m_createButton, &QPushButton::clicked, this, &CRAddViewController::addRule);
    return bar;
}

void CRAddViewController::connectSections()
{
    // An edit invalidates the shown error, any open popover and any check in progress, then
    // re-judges Add.
    connect(m_nameFilter, &NameFilterSection::textEdited, this, [this] {
        hideErrorMessage();
        dismissPopover();
        dropCheck();
        validateDataForButton();
    });
    connect(m_nameFilter, &NameFilterSection::filterFormatRequested, this,
            &CRAddViewController::filterFormatAction);
    connect(m_resourceTypes, &TypesSection::selectClicked, this,
            &CRAddViewController::resourceSelectAction);
    connect(m_loadTypes, &TypesSection::selectClicked, this,
            &CRAddViewController::loadSelectAction);
    connect(m_resourceTypes, &TypesSection::typeClicked, this,
            &CRAddViewController::resourceAction);
    connect(m_loadTypes, &TypesSection::typeClicked, this, &CRAddViewController::loadAction);
    connect(m_websites, &WebsitesSection::addRequested, this,
            &CRAddViewController::addDomainAction);
    connect(m_websites, &WebsitesSection::editRequested, this,
            &CRAddViewController::editDomainAction);
    connect(m_websites, &WebsitesSection::removeRequested, this,
            &CRAddViewController::removeDomainAction);
    connect(m_websites, &WebsitesSection::importRequested, this,
            &CRAddViewController::importWebsitesAction);
    connect(m_websites, &WebsitesSection::removeKeyPressed, this,
            &CRAddViewController::deleteDomain);
    connect(m_websites, &WebsitesSection::menuShown, this, &CRAddViewController::hideErrorMessage);
    connect(m_appliesTo, &AppliesToSection::domainTypeChosen, this, [this] {
        hideErrorMessage();
        domainTypeChanged();
    });
}

void CRAddViewController::addShortcuts()
{
    const auto addShortcut = [this](Qt::Key key, std::function<void()> work) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        m_formShortcuts.emplace_back(shortcut);
        // The shortcut fires only while focus is inside the form or its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(work));
    };
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        addShortcut(key, [this] {
            // Return and Enter follow Add's enabled state, so an incomplete form or a running
            // check saves nothing.
            if (m_createButton->isEnabled()) {
                addRule();
            }
        });
    }
    addShortcut(Qt::Key_Escape, [this] { cancel(); });
}

void CRAddViewController::setupAccessibility()
{
    const struct {
        QWidget* control;
        const char* tip;
        const char* label;
        const char* help;
    } rows[] = {
        {m_nameFilter->filterInfoButton(), "Show filter details", "Details",
         "Shows filter details"},
        // Told from the create button, also "Add", by its description.
        {m_websites->addDomainButton(), "Add a website", "Add", "Add a website"},
        {m_websites->removeDomainButton(), "Delete selected website", "Delete",
         "Deletes the selected website"},
    };
    for (const auto& row : rows) {
        row.control->setToolTip(localized(row.tip));
        row.control->setAccessibleName(localized(row.label));
        row.control->setAccessibleDescription(localized(row.help));
    }
}

void CRAddViewController::addObservers()
{
    // The observation lives in m_observations, which the destructor clears.
    m_observations.push_back(
        observeOnMainThread(notifications::kPreferenceChange, this,
                            [this](const auto&) { preferenceChangeNotification(); }));
}

void CRAddViewController::preferenceChangeNotification()
{
    // An edited rule keeps its own flags, so only a new rule picks up changed preference defaults.
    if (m_mode == RuleFormMode::newRule) {
        loadPreferences();
    }
}

void CRAddViewController::setupColors()
{
    MainViewController::setupColors();
    m_crAddView->setupColors();
    m_nameFilter->setupColors();
    m_resourceTypes->setupColors();
    m_loadTypes->setupColors();
    m_websites->setupColors();
    m_appliesTo->setupColors();
}

// ---------------------------------------------------------------- a showing

void CRAddViewController::setup()
{
    // Leftovers from a previous showing, a pending check or an open popover, are cleared before
    // the fields are reset.
    dropCheck();
    dismissPopover();
    configureView();
    configureConstraints();
    validateDataForButton();
    if (m_mode == RuleFormMode::editRule) {
        // In edit mode Save starts disabled even on a complete form. Any later input handler that
        // calls validateDataForButton can enable it.
        m_createButton->setEnabled(false);
    }
}

void CRAddViewController::loadPreferences()
{
    // configureViewForEdit later overwrites both flags with the rule's own.
    m_filterRegularExpression = preference("customRuleURLFilterFormat");
    m_filterCaseSensitive = preference("customRuleURLFilterCase");
}

void CRAddViewController::configureView()
{
    const auto profile = m_hub.selectedProfile();
    // The fresh rule uses the contains format and all websites; an edit replaces it with a copy of
    // the edited rule.
    m_currentCustomRule = std::make_unique<CustomRule>(CustomRule::createNew(
        m_action, profile ? profile->blockerProfileID().value_or("") : std::string()));
    m_currentCustomRule->setDomainType(BlockerDomainType::allWebsites);
    m_currentCustomRule->setFilterInfo(FilterInfo::contains);

    hideErrorMessage();
    m_filterInfo = FilterInfo::contains;
    m_nameFilter->showRows(true, true);
    for (QWidget* section :
         std::initializer_list<QWidget*>{m_resourceTypes, m_loadTypes, m_appliesTo}) {
        section->setVisible(true);
    }
    m_nameFilter->clearFields();
    // This runs before configureViewForEdit so the edited rule's flags win.
    loadPreferences();

    m_resourceTypes->chooseAll();
    m_loadTypes->chooseAll();
    m_appliesTo->showDomainType(BlockerDomainType::allWebsites);
    m_websites->setRemoveEnabled(false);
    m_websites->setEntries({});
    // The chosen scope is kept in m_domainType separately from the pop-up.
    m_domainType = BlockerDomainType::allWebsites;

    if (m_mode == RuleFormMode::editRule && m_customRule) {
        configureViewForEdit();
    } else {
        configureViewForAdd();
    }
    m_nameFilter->ruleNameTextField()->setFocus(Qt::OtherFocusReason);
    m_helpButton->setVisible(preference("help"));
    // This runs after the website list is filled, since "All websites" depends on it.
    updateAllWebsitesItem();
}

void CRAddViewController::configureViewForAdd()
{
    m_nameFilter->ruleNameTextField()->setText(localized(CustomRule::kNewRuleName.data()));
    showSectionsForAction();
    m_createButton->setText(localized("Add"));
}

void CRAddViewController::configureViewForEdit()
{
    const CustomRule& rule = *m_customRule;
    m_action = rule.action();
    m_nameFilter->ruleNameTextField()->setText(
        rule.ruleName() == CustomRule::kNewRuleName
            ? localized(CustomRule::kNewRuleName.data())
            : QString::fromStdString(rule.ruleName().value_or("")));
    // Website-list actions have no filter or selector rows, so those fields stay cleared.
    if (!isWebsiteListAction(m_action)) {
        const bool typedAsURL = rule.filterDomain() && !rule.filterDomain()->empty();
        std::string shown;
        // A regular-expression filter shows raw. Otherwise a typed domain is shown unless the
        // format is anyURL. Failing that, typedFilter converts the filter, but only for a format
        // with a label; with no label the field stays empty.
        if (rule.regularExpression() != 0) {
            shown = rule.filter().value_or("");
        } else {
            m_filterInfo = rule.filterInfo();
            if (typedAsURL && m_filterInfo != FilterInfo::anyURL) {
                shown = *rule.filterDomain();
            } else if (label(m_filterInfo)) {
                shown = typedFilter(rule.filter().value_or(""), m_filterInfo);
            }
        }
        m_nameFilter->urlFilterTextField()->setText(QString::fromStdString(shown));
        // The rule's own flags, also for a filter typed as a URL: the
        // preferences would turn its URL into a regular expression.
        m_filterRegularExpression = rule.regularExpression() != 0;
        m_filterCaseSensitive = rule.filterSensitive() != 0;
        m_nameFilter->selectorTextField()->setText(
            QString::fromStdString(rule.selector().value_or("")));
    }
    showSectionsForAction();
    m_resourceTypes->showStored(splitList(rule.resources()));
    m_loadTypes->showStored(splitList(rule.loads()));
    m_websites->setEntries(splitList(rule.domains()));
    m_appliesTo->showDomainType(rule.domainType());
    m_websites->setRemoveEnabled(false);
    m_createButton->setText(localized("Save"));
    // The form now works on a copy, so popover changes never touch m_customRule.
    m_currentCustomRule = std::make_unique<CustomRule>(rule.copy());
    // The format the filter-format popover shows is the one saved.
    m_currentCustomRule->setFilterInfo(m_filterInfo);
    m_domainType = m_currentCustomRule->domainType();
}

void CRAddViewController::showSectionsForAction()
{
    struct Shown {
        bool filter, selector, resources, loads, scope;
    };
    // This is the default for actions not listed below: the filter, both type lists and the scope,
    // with no selector.
    Shown shown{true, false, true, true, true};
    switch (m_action) {
    case BlockerAction::hideContent:
        shown = {true, true, false, false, true};
        break;
    case BlockerAction::stripCookies:
        shown = {true, false, false, true, true};
        break;
    case BlockerAction::allowWebsites:
    case BlockerAction::blockWebsites:
    case BlockerAction::secureWebsites:
        // Website-list rules show only their name and the website table.
        shown = {false, false, false, false, false};
        break;
    default:
        break;
    }
    m_nameFilter->showRows(shown.filter, shown.selector);
    m_resourceTypes->setVisible(shown.resources);
    m_loadTypes->setVisible(shown.loads);
    m_appliesTo->setVisible(shown.scope);
}

void CRAddViewController::configureConstraints()
{
    m_websites->setTableHeight(isWebsiteListAction(m_action) ? kWebsiteRuleTable
                                                             : kContentRuleTable);
}

// ---------------------------------------------------------------- input

void CRAddViewController::validateDataForButton()
{
    const FormState state{
        .action = m_action,
        .nameEmpty = typedText(m_nameFilter->ruleNameTextField()).isEmpty(),
        .filterEmpty = typedText(m_nameFilter->urlFilterTextField()).isEmpty(),
        .selectorEmpty = typedText(m_nameFilter->selectorTextField()).isEmpty(),
        .regularExpression = m_filterRegularExpression,
        .anyResourceChecked = m_resourceTypes->anyChecked(),
        .anyLoadChecked = m_loadTypes->anyChecked(),
        .websites = domains().size(),
        .domainType = m_domainType,
    };
    // Add stays off during a browser check even when the form is complete.
    m_createButton->setEnabled(formIsComplete(state) && !m_checking);
}

bool CRAddViewController::checkErrorMessage(FormSection section) const
{
    return m_errorData.section == section;
}

void CRAddViewController::showErrorMessage(FormSection section, const QString& message)
{
    // A message already showing in the same section is kept, even if the new text differs.
    if (checkErrorMessage(section)) {
        return;
    }
    hideErrorMessage();
    m_errorData.section = section;
    m_nameFilter->showMessage(section, message);
}

void CRAddViewController::hideErrorMessage()
{
    // With no message shown there is nothing to hide.
    if (checkErrorMessage(FormSection::none)) {
        return;
    }
    m_errorData.section = FormSection::none;
    m_nameFilter->hideMessages();
}

// ---------------------------------------------------------------- types

void CRAddViewController::resourceSelectAction()
{
    hideErrorMessage();
    validateDataForButton();
}

void CRAddViewController::loadSelectAction()
{
    hideErrorMessage();
    validateDataForButton();
}

void CRAddViewController::resourceAction()
{
    hideErrorMessage();
    validateDataForButton();
}

void CRAddViewController::loadAction()
{
    hideErrorMessage();
    validateDataForButton();
}

// ---------------------------------------------------------------- popovers

void CRAddViewController::showPopover(MainViewController* content, QWidget* anchor,
                                      const QRect& rect, Qt::Edge edge)
{
    auto* popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setContentView(content);
    m_popover = popover;
    // The popover is the form's child: its Return and Escape are its own.
    setFormShortcutsEnabled(false);
    // destroyed restores the shortcuts however the popover closes.
    connect(popover, &QObject::destroyed, this, [this] { setFormShortcutsEnabled(true); });
    popover->showRelativeToRect(rect, anchor, edge);
    // Typing goes to the popover's entry field, if it has one.
    if (auto* entry = content->findChild<QLineEdit*>()) {
        entry->setFocus(Qt::PopupFocusReason);
    }
}

void CRAddViewController::setFormShortcutsEnabled(bool enabled)
{
    for (const auto& shortcut : m_formShortcuts) {
        shortcut->setEnabled(enabled);
    }
}

void CRAddViewController::dismissPopover()
{
    if (m_popover) {
        m_popover->close();
    }
}

// ---------------------------------------------------------------- format

void CRAddViewController::filterFormatAction()
{
    hideErrorMessage();
    // Only one popover is shown at a time; a click while one is open only hides the error.
    if (m_popover) {
        return;
    }
    m_websites->tableView()->clearSelection();
    auto* content = new CRFilterDetailViewController;
    content->setFilterInfo(m_filterInfo);
    content->setRegularExpression(m_filterRegularExpression);
    content->setCaseSensitive(m_filterCaseSensitive);
    // The popover reports back through urlInfoChanged, formatRegularExpressionChanged and
    // formatCaseSensitiveChanged.
    content->setDelegate(this);
    auto* anchor = m_nameFilter->filterInfoButton();
    showPopover(content, anchor, anchor->rect(), Qt::LeftEdge);
}

void CRAddViewController::urlInfoChanged(FilterInfo filterInfo)
{
    m_filterInfo = filterInfo;
    // m_currentCustomRule must stay in step, because addRule reads the filter format from it.
    m_currentCustomRule->setFilterInfo(filterInfo);
    validateDataForButton();
}

void CRAddViewController::formatRegularExpressionChanged(bool value)
{
    m_filterRegularExpression = value;
    // The rule stores the flag as an integer, 1 for on and 0 for off.
    m_currentCustomRule->setRegularExpression(value ? 1 : 0);
    validateDataForButton();
}

void CRAddViewController::formatCaseSensitiveChanged(bool value)
{
    m_filterCaseSensitive = value;
    m_currentCustomRule->setFilterSensitive(value ? 1 : 0);
    validateDataForButton();
}

} // namespace qm
