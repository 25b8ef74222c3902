#include "app/rules-editor/CRAddViewController.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomButtons.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/controls/NamedImage.h"
#include "app/core/FileDataHandler.h"
#include "app/rules-editor/CRAddViewControllerDelegate.h"
#include "app/rules-editor/DomainCell.h"
#include "app/rules-editor/DomainListModel.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/LeadingEdge.h"
#include "app/rules-editor/RuleCompileCheck.h"
#include "app/rules-editor/core/DetailPresentation.h"
#include "app/rules-editor/core/DomainEntry.h"
#include "app/rules-editor/core/FormValidity.h"
#include "app/rules-editor/core/RuleBuilder.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/FilePanels.h"
#include "app/shell/MainThreadObserver.h"
#include "app/shell/PaneNotifications.h"
#include "app/shell/QtFilePanels.h"
#include "app/state/AppState.h"
#include "model/RuleKinds.h"
#include "model/SafariRuleText.h"
#include "model/TextTransforms.h"
#include "platform/GlobalQueue.h"
#include "platform/MainQueue.h"
#include "storage/SWDataWrapper.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace qm {
namespace {

constexpr double kTextFontSize = 13.5;
constexpr double kHeadingFontSize = 12.5;
constexpr double kMessageFontSize = 12;
constexpr QMargins kFormMargins{20, 16, 20, 12};
constexpr int kSectionSpacing = 12;
constexpr int kSmallButton = 22;
constexpr int kAllWebsitesIndex = 2;
constexpr int kWebsiteRuleTable = 300;
constexpr int kContentRuleTable = 75;
constexpr int kBoxExtra = 60;
const char* const kNoMessage = "No Message";

bool preference(const EditorHub& hub, std::string_view key)
{
    return hub.appState().read([key](const AppStateData& data) {
        const auto* value = data.preferences.find(key);
        return value && value->integerValue().value_or(0) != 0;
    });
}

QString typedText(const QLineEdit* field)
{
    return QString::fromStdString(trim(cleansedString(field->text().toStdString())));
}

QLabel* makeCaption(const char* objectName, const char* text, double size = kTextFontSize)
{
    auto* label = new QLabel(localized(text));
    label->setObjectName(QString::fromLatin1(objectName));
    label->setFont(CustomFont::fontWithSizeAndWeight(size, FontWeight::regular));
    return label;
}

QLineEdit* makeEntry(const char* objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(objectName));
    field->setFont(CustomFont::fontWithSizeAndWeight(kTextFontSize, FontWeight::regular));
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}

QWidget* makeLine(const char* objectName)
{
    auto* line = new QWidget;
    line->setObjectName(QString::fromLatin1(objectName));
    line->setFixedHeight(1);
    return line;
}

QLabel* makeMessage(const char* objectName)
{
    auto* label = new QLabel(QString::fromLatin1(kNoMessage));
    label->setObjectName(QString::fromLatin1(objectName));
    label->setFont(CustomFont::fontWithSizeAndWeight(kMessageFontSize, FontWeight::medium));
    label->setWordWrap(true);
    label->setVisible(false);
    return label;
}

QToolButton* makeImageButton(const char* objectName, const char* image, QWidget& view)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(QIcon(imageNamed(QString::fromLatin1(image), view.devicePixelRatioF(),
                                     {kSmallButton - 8, kSmallButton - 8})));
    button->setFixedSize(kSmallButton, kSmallButton);
    button->setAutoRaise(true);
    return button;
}

std::vector<std::string> checkedTitles(const std::vector<QPointer<QCheckBox>>& cells)
{
    std::vector<std::string> titles;
    for (const auto& cell : cells) {
        if (cell->isChecked()) {
            titles.push_back(cell->text().toStdString());
        }
    }
    return titles;
}

bool anyChecked(const std::vector<QPointer<QCheckBox>>& cells)
{
    return std::ranges::any_of(cells, [](const auto& cell) { return cell->isChecked(); });
}

} // namespace

CRAddViewController::CRAddViewController(EditorHub& hub, QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("crAddViewController"));
    setFilePanels(nullptr);
    buildView();
    setupAccessibility();
    viewDidLoad();
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            &CRAddViewController::setupColors);
    addObservers();
}

CRAddViewController::~CRAddViewController()
{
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
    m_filePanels = panels;
}

// ---------------------------------------------------------------- the view

void CRAddViewController::buildView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFormMargins);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("formScrollView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a control that takes no focus leaves the focus where it is.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 4, 0);
    sections->setSpacing(kSectionSpacing);
    scroll->setWidget(content);
    // After setWidget, which turns it on: the form's own background shows.
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    const auto addSection = [&](const char* name) {
        auto* section = new QWidget;
        section->setObjectName(QString::fromLatin1(name));
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        sections->addWidget(section);
        return column;
    };
    const auto caption = [&](const char* name, const char* text) {
        auto* label = makeCaption(name, text);
        m_captions.push_back(label);
        return label;
    };

    auto* name = addSection("nameStackView");
    name->addWidget(caption("ruleNameNameTextField", "Name"));
    m_ruleNameTextField = makeEntry("ruleNameTextField");
    name->addWidget(m_ruleNameTextField);
    m_nameTextLine = makeLine("nameTextLine");
    name->addWidget(m_nameTextLine);

    auto* filter = addSection("filterStackView");
    auto* filterHeader = new QHBoxLayout;
    filterHeader->addWidget(caption("urlFilterNameTextField", "URL Filter"), 1);
    m_filterInfoButton = new QToolButton;
    m_filterInfoButton->setObjectName(QStringLiteral("filterInfoButton"));
    m_filterInfoButton->setText(QStringLiteral("…"));
    m_filterInfoButton->setAutoRaise(true);
    filterHeader->addWidget(m_filterInfoButton);
    filter->addLayout(filterHeader);
    m_urlFilterTextField = makeEntry("urlFilterTextField");
    filter->addWidget(m_urlFilterTextField);
    m_filterTextLine = makeLine("filterTextLine");
    filter->addWidget(m_filterTextLine);
    m_urlFilterErrorTextField = makeMessage("urlFilterErrorTextField");
    filter->addWidget(m_urlFilterErrorTextField);

    auto* selector = addSection("selectorStackView");
    selector->addWidget(caption("selectorNameTextField", "Selector"));
    m_selectorTextField = makeEntry("selectorTextField");
    selector->addWidget(m_selectorTextField);
    m_selectorTextLine = makeLine("selectorTextLine");
    selector->addWidget(m_selectorTextLine);
    m_selectorErrorTextField = makeMessage("selectorErrorTextField");
    selector->addWidget(m_selectorErrorTextField);

    std::vector<const char*> resourceTitles;
    for (const auto& kind : kResourceKinds) {
        resourceTitles.push_back(kind.english.data());
    }
    std::vector<const char*> loadTitles;
    for (const auto& kind : kLoadKinds) {
        loadTitles.push_back(kind.english.data());
    }
    auto* resources = buildTypes("resourceStackView", "Resource Types", "resourceSelectMatrix",
                                 m_resourceSelectMatrix, m_resourceCells, resourceTitles);
    auto* loads = buildTypes("loadStackView", "Load Types", "loadSelectMatrix", m_loadSelectMatrix,
                             m_loadCells, loadTitles);
    sections->addWidget(resources);
    sections->addWidget(loads);
    sections->addWidget(buildWebsites());

    auto* scope = addSection("domainFilterStackView");
    scope->addWidget(caption("domainFilterNameTextField", "Applies To"));
    m_domainFilterPopupButton = new QComboBox;
    m_domainFilterPopupButton->setObjectName(QStringLiteral("domainFilterPopupButton"));
    m_domainFilterPopupButton->setFont(
        CustomFont::fontWithSizeAndWeight(kTextFontSize, FontWeight::regular));
    auto* scopes = new QStandardItemModel(m_domainFilterPopupButton);
    for (const auto type : {BlockerDomainType::specifiedWebsites, BlockerDomainType::exceptWebsites,
                            BlockerDomainType::allWebsites}) {
        scopes->appendRow(new QStandardItem(localized(label(type)->data())));
    }
    m_domainFilterPopupButton->setModel(scopes);
    scope->addWidget(m_domainFilterPopupButton);
    sections->addStretch();

    layout->addWidget(buildButtons());

    connect(m_filterInfoButton, &QToolButton::clicked, this,
            &CRAddViewController::filterFormatAction);
    connect(m_domainFilterPopupButton, &QComboBox::activated, this, [this] {
        hideErrorMessage();
        domainTypeChanged();
    });
    for (auto* field :
         {m_ruleNameTextField.data(), m_urlFilterTextField.data(), m_selectorTextField.data()}) {
        connect(field, &QLineEdit::textEdited, this, [this] {
            hideErrorMessage();
            dismissPopover();
            dropCheck();
            validateDataForButton();
        });
    }
    // Tab goes from text field to text field, past the filter's format button.
    setTabOrder(m_ruleNameTextField, m_urlFilterTextField);
    setTabOrder(m_urlFilterTextField, m_selectorTextField);
    connect(qApp, &QApplication::focusChanged, this, &CRAddViewController::changeLineColors);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        m_saveShortcuts.emplace_back(shortcut);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_createButton->isEnabled()) {
                addRule();
            }
        });
    }
}

QWidget* CRAddViewController::buildTypes(const char* name, const char* caption,
                                         const char* selectName, QPointer<QButtonGroup>& select,
                                         std::vector<QPointer<QCheckBox>>& cells,
                                         const std::vector<const char*>& titles)
{
    auto* section = new QWidget;
    section->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* captionLabel = makeCaption("", caption);
    m_captions.push_back(captionLabel);
    column->addWidget(captionLabel);

    const QFont font = CustomFont::fontWithSizeAndWeight(kTextFontSize, FontWeight::regular);
    select = new QButtonGroup(section);
    select->setObjectName(QString::fromLatin1(selectName));
    auto* choices = new QHBoxLayout;
    for (const auto& [id, title] : {std::pair{0, "All"}, std::pair{1, "Specific"}}) {
        auto* choice = new QRadioButton(localized(title));
        choice->setFont(font);
        select->addButton(choice, id);
        choices->addWidget(choice);
    }
    choices->addStretch();
    column->addLayout(choices);

    auto* matrix = new QWidget;
    auto* grid = new QGridLayout(matrix);
    grid->setContentsMargins(0, 0, 0, 0);
    constexpr int kColumns = 3;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* cell = new QCheckBox(localized(titles[i]));
        cell->setFont(font);
        cells.emplace_back(cell);
        grid->addWidget(cell, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
        connect(cell, &QCheckBox::clicked, this, [this] {
            hideErrorMessage();
            validateDataForButton();
        });
    }
    column->addWidget(matrix);
    connect(select, &QButtonGroup::idClicked, this,
            [this, select = select.data(), &cells] { selectAction(select, cells); });
    return section;
}

QWidget* CRAddViewController::buildWebsites()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("domainStackView"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* captionLabel = makeCaption("domainNameTextField", "Websites");
    m_captions.push_back(captionLabel);
    column->addWidget(captionLabel);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("domainTableBox"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 4, 0, 4);
    boxLayout->setSpacing(0);
    auto* headings = new QHBoxLayout;
    headings->setObjectName(QStringLiteral("domainHeaderView"));
    headings->setContentsMargins(DomainCell::kNameLeading, 0, 12, 0);
    for (const auto& [name, text] : {std::pair{"domainNameHeaderTextField", "Website"},
                                     std::pair{"domainSubdomainHeaderTextField", "Subdomains"}}) {
        auto* heading = makeCaption(name, text, kHeadingFontSize);
        m_captions.push_back(heading);
        headings->addWidget(heading, name == std::string_view("domainNameHeaderTextField") ? 1 : 0);
    }
    boxLayout->addLayout(headings);

    auto* table = new QListView;
    table->setObjectName(QStringLiteral("domainTableView"));
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setUniformItemSizes(true);
    table->viewport()->setAutoFillBackground(false);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_domainModel = new DomainListModel(DomainListModel::SubdomainTexts::told, table);
    table->setModel(m_domainModel);
    table->setItemDelegate(new DomainCell(m_hub, table));
    table->installEventFilter(this);
    m_domainTableView = table;
    boxLayout->addWidget(table);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 6, 0);
    m_addDomainButton = makeImageButton("addDomainButton", "add", *this);
    m_removeDomainButton = makeImageButton("removeDomainButton", "remove", *this);
    m_importWebsitesButton = new QToolButton;
    m_importWebsitesButton->setObjectName(QStringLiteral("importWebsitesButton"));
    m_importWebsitesButton->setText(localized("Import…"));
    m_importWebsitesButton->setAutoRaise(true);
    buttons->addWidget(m_addDomainButton);
    buttons->addWidget(m_removeDomainButton);
    buttons->addStretch();
    buttons->addWidget(m_importWebsitesButton);
    boxLayout->addLayout(buttons);
    m_domainTableBox = box;
    column->addWidget(box);

    m_domainMenu = std::make_unique<QMenu>();
    m_domainMenu->setObjectName(QStringLiteral("domainMenu"));
    auto* edit = m_domainMenu->addAction(localized("Edit Domain"));
    edit->setObjectName(QStringLiteral("editDomain"));
    auto* remove = m_domainMenu->addAction(localized("Delete Domain"));
    remove->setObjectName(QStringLiteral("deleteDomain"));
    connect(edit, &QAction::triggered, this, [this] { editDomainAction(-1); });
    connect(remove, &QAction::triggered, this, &CRAddViewController::removeDomainAction);
    connect(m_domainMenu.get(), &QMenu::aboutToShow, this, [this, edit, remove] {
        hideErrorMessage();
        const bool several = selectedDomainRows().size() > 1;
        remove->setText(localized(several ? "Delete Domains" : "Delete Domain"));
        edit->setEnabled(!several);
    });
    connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = m_domainTableView->indexAt(point);
        if (index.isValid() && !m_domainTableView->selectionModel()->isSelected(index)) {
            m_domainTableView->setCurrentIndex(index);
        }
        if (index.isValid()) {
            m_domainMenu->exec(m_domainTableView->viewport()->mapToGlobal(point));
        }
    });
    connect(table, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (selectedDomainRows().size() == 1) {
            editDomainAction(index.row());
        }
    });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_removeDomainButton->setEnabled(!selectedDomainRows().empty()); });
    connect(m_addDomainButton, &QToolButton::clicked, this, &CRAddViewController::addDomainAction);
    connect(m_removeDomainButton, &QToolButton::clicked, this,
            &CRAddViewController::removeDomainAction);
    connect(m_importWebsitesButton, &QToolButton::clicked, this,
            &CRAddViewController::importWebsitesAction);

    // The import panel's accessory: whether the websites include subdomains.
    m_subdomainsPanelView = new QWidget(this);
    m_subdomainsPanelView->setObjectName(QStringLiteral("subdomainsPanelView"));
    m_subdomainsPanelView->setVisible(false);
    auto* accessory = new QHBoxLayout(m_subdomainsPanelView);
    m_subdomainsPopupButton = new QComboBox;
    m_subdomainsPopupButton->setObjectName(QStringLiteral("subdomainsPopupButton"));
    m_subdomainsPopupButton->addItem(localized("Include subdomains"));
    m_subdomainsPopupButton->addItem(localized("Exact websites only"));
    accessory->addWidget(m_subdomainsPopupButton);
    return section;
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

void CRAddViewController::setupAccessibility()
{
    const struct {
        QWidget* control;
        const char* tip;
        const char* label;
        const char* help;
    } rows[] = {
        {m_filterInfoButton, "Show filter details", "Details", "Shows filter details"},
        {m_addDomainButton, "Add a website", "Add", "Add a website"},
        {m_removeDomainButton, "Delete selected website", "Delete", "Deletes the selected website"},
    };
    for (const auto& row : rows) {
        row.control->setToolTip(localized(row.tip));
        row.control->setAccessibleName(localized(row.label));
        row.control->setAccessibleDescription(localized(row.help));
    }
}

void CRAddViewController::addObservers()
{
    m_observations.push_back(
        observeOnMainThread(notifications::kPreferenceChange, this, [this](const auto&) {
            if (m_mode == 1) {
                loadPreferences();
            }
        }));
}

QWidget* CRAddViewController::section(const char* objectName) const
{
    return findChild<QWidget*>(QString::fromLatin1(objectName));
}

void CRAddViewController::setupColors()
{
    MainViewController::setupColors();
    for (const auto& caption : m_captions) {
        setTextColor(caption, CustomColor::tableFooterColor());
    }
    for (auto* field :
         {m_ruleNameTextField.data(), m_urlFilterTextField.data(), m_selectorTextField.data()}) {
        setTextColor(field, CustomColor::currentLabelColor());
    }
    setTextColor(m_urlFilterErrorTextField, CustomColor::currentErrorTextColor());
    setTextColor(m_selectorErrorTextField, CustomColor::currentErrorTextColor());
    for (const auto& cells : {&m_resourceCells, &m_loadCells}) {
        for (const auto& cell : *cells) {
            setTextColor(cell, CustomColor::currentLabelColor());
        }
    }
    for (auto* button : m_resourceSelectMatrix->buttons() + m_loadSelectMatrix->buttons()) {
        setTextColor(button, CustomColor::currentLabelColor());
    }
    setFillColor(m_domainTableBox, CustomColor::boxColor());
    changeLineColors();
}

void CRAddViewController::changeLineColors()
{
    const QWidget* focused = QApplication::focusWidget();
    for (const auto& [field, line] :
         {std::pair{m_ruleNameTextField.data(), m_nameTextLine.data()},
          std::pair{m_urlFilterTextField.data(), m_filterTextLine.data()},
          std::pair{m_selectorTextField.data(), m_selectorTextLine.data()}}) {
        setFillColor(line, field == focused ? CustomColor::currentResponderLineColor()
                                            : CustomColor::currentSeperatorColor());
    }
}

// ---------------------------------------------------------------- a showing

void CRAddViewController::setup()
{
    dropCheck();
    dismissPopover();
    configureView();
    configureConstraints();
    validateDataForButton();
    if (m_mode == 2) {
        m_createButton->setEnabled(false);
    }
}

void CRAddViewController::loadPreferences()
{
    m_filterRegularExpression = preference(m_hub, "customRuleURLFilterFormat");
    m_filterCaseSensitive = preference(m_hub, "customRuleURLFilterCase");
}

void CRAddViewController::configureView()
{
    const auto profile = m_hub.selectedProfile();
    m_currentCustomRule = std::make_unique<CustomRule>(CustomRule::createNew(
        m_action, profile ? profile->blockerProfileID().value_or("") : std::string()));
    m_currentCustomRule->setDomainType(BlockerDomainType::allWebsites);
    m_currentCustomRule->setFilterInfo(FilterInfo::contains);

    hideErrorMessage();
    m_filterInfo = FilterInfo::contains;
    for (const char* name : {"filterStackView", "selectorStackView", "resourceStackView",
                             "loadStackView", "domainFilterStackView"}) {
        section(name)->setVisible(true);
    }
    m_urlFilterTextField->clear();
    m_selectorTextField->clear();
    for (auto* field :
         {m_ruleNameTextField.data(), m_urlFilterTextField.data(), m_selectorTextField.data()}) {
        field->setAlignment(leadingEdge(*field));
    }
    loadPreferences();

    for (auto* select : {m_resourceSelectMatrix.data(), m_loadSelectMatrix.data()}) {
        select->button(0)->setChecked(true);
    }
    for (const auto& cells : {&m_resourceCells, &m_loadCells}) {
        for (const auto& cell : *cells) {
            cell->setChecked(true);
            cell->setEnabled(false);
            cell->parentWidget()->setVisible(true);
        }
    }
    m_domainFilterPopupButton->setCurrentIndex(kAllWebsitesIndex);
    m_removeDomainButton->setEnabled(false);
    m_domains.clear();
    m_domainModel->setEntries(m_domains);
    m_domainType = BlockerDomainType::allWebsites;

    if (m_mode == 2 && m_customRule) {
        configureViewForEdit();
    } else {
        configureViewForAdd();
    }
    m_ruleNameTextField->setFocus(Qt::OtherFocusReason);
    m_helpButton->setVisible(preference(m_hub, "help"));
    updateAllWebsitesItem();
}

void CRAddViewController::configureViewForAdd()
{
    m_ruleNameTextField->setText(localized(CustomRule::kNewRuleName.data()));
    showSectionsForAction();
    m_createButton->setText(localized("Add"));
}

void CRAddViewController::configureViewForEdit()
{
    const CustomRule& rule = *m_customRule;
    m_action = rule.action();
    m_ruleNameTextField->setText(rule.ruleName() == CustomRule::kNewRuleName
                                     ? localized(CustomRule::kNewRuleName.data())
                                     : QString::fromStdString(rule.ruleName().value_or("")));
    if (!isWebsiteListAction(m_action)) {
        const bool typedAsURL = rule.filterDomain() && !rule.filterDomain()->empty();
        std::string shown;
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
        m_urlFilterTextField->setText(QString::fromStdString(shown));
        // The rule's own flags, also for a filter typed as a URL: the
        // preferences would turn its URL into a regular expression.
        m_filterRegularExpression = rule.regularExpression() != 0;
        m_filterCaseSensitive = rule.filterSensitive() != 0;
        m_selectorTextField->setText(QString::fromStdString(rule.selector().value_or("")));
    }
    showSectionsForAction();
    setTypes(m_resourceSelectMatrix, m_resourceCells, rule.resources(), kResourceKinds.size(),
             true);
    setTypes(m_loadSelectMatrix, m_loadCells, rule.loads(), kLoadKinds.size(), false);
    m_domains = splitList(rule.domains());
    m_domainModel->setEntries(m_domains);
    if (const auto type = rawValue(rule.domainType()); type >= 1 && type <= 3) {
        m_domainFilterPopupButton->setCurrentIndex(static_cast<int>(type - 1));
    }
    m_removeDomainButton->setEnabled(false);
    m_createButton->setText(localized("Save"));
    m_currentCustomRule = std::make_unique<CustomRule>(rule.copy());
    m_domainType = m_currentCustomRule->domainType();
}

void CRAddViewController::setTypes(QButtonGroup* select,
                                   const std::vector<QPointer<QCheckBox>>& cells,
                                   const OptString& stored, std::size_t all, bool resources)
{
    const auto names = splitList(stored);
    if (names.empty()) {
        return;
    }
    if (names.size() == all) {
        select->button(0)->setChecked(true);
        cells.front()->parentWidget()->setVisible(false);
        return;
    }
    select->button(1)->setChecked(true);
    cells.front()->parentWidget()->setVisible(true);
    const auto titles = resources ? CustomRule::convertResourcesFromDataToUI(names)
                                  : CustomRule::convertLoadsFromDataToUI(names);
    for (const auto& cell : cells) {
        cell->setEnabled(true);
        cell->setChecked(std::ranges::find(titles, cell->text().toStdString()) != titles.end());
    }
}

void CRAddViewController::showSectionsForAction()
{
    struct Shown {
        bool filter, selector, resources, loads, scope;
    };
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
        shown = {false, false, false, false, false};
        break;
    default:
        break;
    }
    section("filterStackView")->setVisible(shown.filter);
    section("selectorStackView")->setVisible(shown.selector);
    section("resourceStackView")->setVisible(shown.resources);
    section("loadStackView")->setVisible(shown.loads);
    section("domainFilterStackView")->setVisible(shown.scope);
}

void CRAddViewController::configureConstraints()
{
    const int table = isWebsiteListAction(m_action) ? kWebsiteRuleTable : kContentRuleTable;
    m_domainTableView->setFixedHeight(table);
    m_domainTableBox->setFixedHeight(table + kBoxExtra);
}

// ---------------------------------------------------------------- input

void CRAddViewController::validateDataForButton()
{
    const FormState state{
        .action = m_action,
        .nameEmpty = typedText(m_ruleNameTextField).isEmpty(),
        .filterEmpty = typedText(m_urlFilterTextField).isEmpty(),
        .selectorEmpty = typedText(m_selectorTextField).isEmpty(),
        .regularExpression = m_filterRegularExpression,
        .anyResourceChecked = anyChecked(m_resourceCells),
        .anyLoadChecked = anyChecked(m_loadCells),
        .websites = m_domains.size(),
        .domainType = m_domainType,
    };
    m_createButton->setEnabled(formIsComplete(state) && !m_checking);
}

void CRAddViewController::selectAction(QButtonGroup* select,
                                       const std::vector<QPointer<QCheckBox>>& cells)
{
    hideErrorMessage();
    const bool chosen = select->checkedId() == 1;
    for (const auto& cell : cells) {
        cell->setEnabled(chosen);
        cell->setChecked(!chosen);
    }
    cells.front()->parentWidget()->setVisible(true);
    validateDataForButton();
}

void CRAddViewController::showErrorMessage(FormSection section, const QString& message)
{
    if (m_errorSection == section) {
        return;
    }
    hideErrorMessage();
    m_errorSection = section;
    QLabel* label = section == FormSection::urlFilter  ? m_urlFilterErrorTextField.data()
                    : section == FormSection::selector ? m_selectorErrorTextField.data()
                                                       : nullptr;
    if (label) {
        label->setText(message);
        label->setVisible(true);
    }
}

void CRAddViewController::hideErrorMessage()
{
    if (m_errorSection == FormSection::none) {
        return;
    }
    m_errorSection = FormSection::none;
    for (auto* label : {m_urlFilterErrorTextField.data(), m_selectorErrorTextField.data()}) {
        label->setVisible(false);
        label->setText(QString::fromLatin1(kNoMessage));
    }
}

// ---------------------------------------------------------------- websites

std::vector<int> CRAddViewController::selectedDomainRows() const
{
    std::vector<int> rows;
    for (const auto& index : m_domainTableView->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::ranges::sort(rows);
    return rows;
}

void CRAddViewController::showPopover(MainViewController* content, QWidget* anchor,
                                      const QRect& rect, Qt::Edge edge)
{
    auto* popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setContentView(content);
    m_popover = popover;
    // The popover is the form's child: its Return is its own, not a save.
    setSaveShortcutsEnabled(false);
    connect(popover, &QObject::destroyed, this, [this] { setSaveShortcutsEnabled(true); });
    popover->showRelativeToRect(rect, anchor, edge);
    // Typing goes to the popover's entry field, if it has one.
    if (auto* entry = content->findChild<QLineEdit*>()) {
        entry->setFocus(Qt::PopupFocusReason);
    }
}

void CRAddViewController::setSaveShortcutsEnabled(bool enabled)
{
    for (const auto& shortcut : m_saveShortcuts) {
        shortcut->setEnabled(enabled);
    }
}

void CRAddViewController::dismissPopover()
{
    if (m_popover) {
        m_popover->close();
    }
}

void CRAddViewController::addDomainAction()
{
    hideErrorMessage();
    if (m_popover) {
        return;
    }
    m_domainTableView->clearSelection();
    auto* content = new CRDomainAddViewController({}, -1, m_domains,
                                                  preference(m_hub, "customRuleWebsiteSubdomains"));
    content->setDelegate(this);
    connect(content, &CRDomainAddViewController::finished, this,
            &CRAddViewController::dismissPopover);
    showPopover(content, m_addDomainButton, m_addDomainButton->rect(), Qt::BottomEdge);
}

void CRAddViewController::editDomainAction(int row)
{
    hideErrorMessage();
    if (m_popover) {
        return;
    }
    if (row < 0) {
        const auto rows = selectedDomainRows();
        row = m_domainTableView->currentIndex().isValid() ? m_domainTableView->currentIndex().row()
              : rows.empty()                              ? -1
                                                          : rows.front();
    }
    if (row < 0 || static_cast<std::size_t>(row) >= m_domains.size()) {
        return;
    }
    // The edited entry may not become one of the others.
    auto others = m_domains;
    others.erase(others.begin() + row);
    auto* content = new CRDomainAddViewController(m_domains[static_cast<std::size_t>(row)], row,
                                                  std::move(others), false);
    content->setDelegate(this);
    connect(content, &CRDomainAddViewController::finished, this,
            &CRAddViewController::dismissPopover);
    const QRect rowRect = m_domainTableView->visualRect(m_domainModel->index(row, 0));
    showPopover(content, m_domainTableView->viewport(), rowRect, Qt::TopEdge);
}

void CRAddViewController::removeDomainAction()
{
    hideErrorMessage();
    deleteDomain();
}

void CRAddViewController::deleteDomain()
{
    auto rows = selectedDomainRows();
    if (rows.empty() && m_domainTableView->currentIndex().isValid()) {
        rows.push_back(m_domainTableView->currentIndex().row());
    }
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (static_cast<std::size_t>(*row) < m_domains.size()) {
            m_domains.erase(m_domains.begin() + *row);
        }
    }
    m_domainModel->setEntries(m_domains);
    if (m_domains.empty()) {
        m_removeDomainButton->setEnabled(false);
        m_domainType = BlockerDomainType::allWebsites;
        setDomainPopupIndex(kAllWebsitesIndex);
    }
    updateAllWebsitesItem();
    validateDataForButton();
}

void CRAddViewController::domainAdded(const std::string& entry)
{
    if (!entry.empty()) {
        m_domains.insert(m_domains.begin(), entry);
        m_domainModel->setEntries(m_domains);
        if (!isWebsiteListAction(m_action) && m_domains.size() == 1 &&
            m_domainType == BlockerDomainType::allWebsites) {
            m_domainType = BlockerDomainType::specifiedWebsites;
            setDomainPopupIndex(0);
        }
    }
    updateAllWebsitesItem();
    domainTypeChanged();
}

void CRAddViewController::domainEdited(const std::string& entry, int index, const std::string&)
{
    if (!entry.empty() && index >= 0 && static_cast<std::size_t>(index) < m_domains.size()) {
        m_domains[static_cast<std::size_t>(index)] = entry;
        m_domainModel->setEntries(m_domains);
    }
    domainTypeChanged();
}

void CRAddViewController::domainCancelled()
{
    domainTypeChanged();
}

void CRAddViewController::setDomainPopupIndex(int index)
{
    m_domainFilterPopupButton->setCurrentIndex(index);
}

void CRAddViewController::updateAllWebsitesItem()
{
    auto* model = qobject_cast<QStandardItemModel*>(m_domainFilterPopupButton->model());
    model->item(kAllWebsitesIndex)->setEnabled(m_domains.empty());
}

void CRAddViewController::domainTypeChanged()
{
    const int index = m_domainFilterPopupButton->currentIndex();
    if (index >= 0 && index <= kAllWebsitesIndex) {
        m_domainType = static_cast<BlockerDomainType>(index + 1);
    }
    m_currentCustomRule->setDomainType(m_domainType);
    validateDataForButton();
}

void CRAddViewController::importWebsitesAction()
{
    OpenPanelOptions options;
    options.message = localized("Import websites.");
    options.accessoryView = m_subdomainsPanelView;
    m_filePanels->beginOpenPanel(
        window(), options, [this, self = QPointer(this)](const PanelResult& result) {
            if (!self || result.response != kModalResponseOK) {
                return;
            }
            const auto handler = m_hub.makeFileDataHandler();
            if (!handler) {
                return;
            }
            handler->importWebsites(std::filesystem::path(result.path.toStdU16String()),
                                    [self](std::optional<std::vector<std::string>> lines) {
                                        if (self && lines) {
                                            self->websitesImported(
                                                *lines,
                                                self->m_subdomainsPopupButton->currentIndex() == 0);
                                        }
                                    });
        });
}

void CRAddViewController::websitesImported(const std::vector<std::string>& lines,
                                           bool includeSubdomains)
{
    auto added = importedEntries(lines, includeSubdomains, m_domains);
    m_domains.insert(m_domains.begin(), added.begin(), added.end());
    if (!m_domains.empty() && m_domainType == BlockerDomainType::allWebsites) {
        m_domainType = BlockerDomainType::specifiedWebsites;
        setDomainPopupIndex(0);
    }
    m_domainModel->setEntries(m_domains);
    updateAllWebsitesItem();
    validateDataForButton();
}

bool CRAddViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_domainTableView && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !selectedDomainRows().empty()) {
            deleteDomain();
            return true;
        }
    }
    return MainViewController::eventFilter(watched, event);
}

bool CRAddViewController::validateEditCommand(EditCommand command) const
{
    return command == EditCommand::remove && m_domainTableView->hasFocus() &&
           !selectedDomainRows().empty();
}

void CRAddViewController::performEditCommand(EditCommand command)
{
    if (validateEditCommand(command)) {
        deleteDomain();
    }
}

// ---------------------------------------------------------------- format

void CRAddViewController::filterFormatAction()
{
    hideErrorMessage();
    if (m_popover) {
        return;
    }
    m_domainTableView->clearSelection();
    auto* content = new CRFilterDetailViewController(m_filterInfo, m_filterRegularExpression,
                                                     m_filterCaseSensitive);
    content->setDelegate(this);
    showPopover(content, m_filterInfoButton, m_filterInfoButton->rect(), Qt::LeftEdge);
}

void CRAddViewController::urlInfoChanged(FilterInfo filterInfo)
{
    m_filterInfo = filterInfo;
    m_currentCustomRule->setFilterInfo(filterInfo);
    validateDataForButton();
}

void CRAddViewController::formatRegularExpressionChanged(bool value)
{
    m_filterRegularExpression = value;
    m_currentCustomRule->setRegularExpression(value ? 1 : 0);
    validateDataForButton();
}

void CRAddViewController::formatCaseSensitiveChanged(bool value)
{
    m_filterCaseSensitive = value;
    m_currentCustomRule->setFilterSensitive(value ? 1 : 0);
    validateDataForButton();
}

// ---------------------------------------------------------------- saving

void CRAddViewController::cancel()
{
    dropCheck();
    dismissPopover();
    platform::mainQueue().async([self = QPointer(this)] {
        if (self && self->m_delegate) {
            self->m_delegate->customRuleCancelled();
        }
    });
}

void CRAddViewController::dropCheck()
{
    ++m_checkGeneration;
    m_checking = false;
}

void CRAddViewController::addRule()
{
    const auto profile = m_hub.selectedProfile();
    RuleFormInput input;
    input.editedRule = m_mode == 2 ? m_customRule : nullptr;
    input.action = m_action;
    input.blockerProfileID = profile ? profile->blockerProfileID().value_or("") : std::string();
    input.name = m_ruleNameTextField->text().toStdString();
    input.filterText = m_urlFilterTextField->text().toStdString();
    input.selectorText = m_selectorTextField->text().toStdString();
    input.filterFormat = m_currentCustomRule->filterInfo();
    input.regularExpression = m_filterRegularExpression;
    input.caseSensitive = m_filterCaseSensitive;
    input.checkedResources = checkedTitles(m_resourceCells);
    input.checkedLoads = checkedTitles(m_loadCells);
    input.domainType = m_domainType;
    input.domains = m_domains;
    input.rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;

    auto built = buildRule(input);
    if (const auto* fault = std::get_if<RuleFault>(&built)) {
        showErrorMessage(fault->section, localized(fault->message.c_str()));
        m_createButton->setEnabled(false);
        return;
    }
    // Changes to the profile the browser applies wait while its content
    // blocker is switched off.
    if (m_hub.checkSelectedProfileActive() && !m_hub.blockerEnabled()) {
        platform::defaultCenter().post(std::string(notifications::kBlockerAlert), this);
        return;
    }
    auto rule = std::get<CustomRulePtr>(std::move(built));
    if (m_mode == 1 && asksRuleAlert(*rule)) {
        showRuleAlert(rule->action(), [this, rule](bool confirmed) {
            if (confirmed) {
                compileAndSave(rule);
            }
        });
        return;
    }
    compileAndSave(std::move(rule));
}

void CRAddViewController::showRuleAlert([[maybe_unused]] BlockerAction action,
                                        const std::function<void(bool)>& completionHandler)
{
    if (completionHandler) {
        completionHandler(true);
    }
}

void CRAddViewController::compileAndSave(CustomRulePtr rule)
{
    dropCheck();
    m_checking = true;
    m_createButton->setEnabled(false);
    const auto generation = m_checkGeneration;
    auto checked = std::make_shared<CustomRule>(rule->copy());
    platform::globalQueue().async([self = QPointer(this), rule, checked, generation] {
        const CompileCheck check = checkRuleWithBrowser(*checked);
        platform::mainQueue().async([self, rule, check, generation] {
            if (!self || self->m_checkGeneration != generation) {
                return;
            }
            self->m_checking = false;
            if (check.verdict == CompileCheck::Verdict::rejected) {
                self->browserRefused(*rule, check.message);
            } else {
                self->save(rule);
            }
        });
    });
}

void CRAddViewController::browserRefused(const CustomRule& rule, const std::string& reason)
{
    const QString message = localized("The browser can't use this rule.");
    if (reason == kEmptyExtensionReason && rule.action() == BlockerAction::hideContent) {
        showErrorMessage(FormSection::selector, message);
    } else if (!isWebsiteListAction(rule.action())) {
        showErrorMessage(FormSection::urlFilter, message);
    } else {
        m_hub.showOkayAlert(message.toStdString(), std::nullopt, [](ModalResponse) {});
    }
    m_createButton->setEnabled(false);
}

void CRAddViewController::save(const CustomRulePtr& rule)
{
    const auto profile = m_hub.selectedProfile();
    dismissPopover();
    std::optional<ReloadOperation> reload;
    if (m_mode == 2 && m_customRule) {
        if (!m_customRule->isEqual(*rule)) {
            // The background write gets a rule of its own.
            auto written = std::make_shared<CustomRule>(rule->copy());
            written->setRuleType(rule->ruleType());
            platform::globalQueue().async([&wrapper = m_hub.dataWrapper(), written] {
                // Only logged, as every edit of the form: the list shows the rule as edited.
                static_cast<void>(wrapper.updateCustomRulesDetails({written}));
            });
            if (isActive(*m_customRule) && !m_customRule->checkSameHash(*rule)) {
                reload = ReloadOperation::update;
            }
        }
        platform::mainQueue().async([self = QPointer(this), rule] {
            if (self && self->m_delegate) {
                self->m_delegate->customRuleUpdated(rule);
            }
        });
    } else {
        // Only logged, as every edit of the form: the list shows the rule as made.
        static_cast<void>(m_hub.dataWrapper().addCustomRulesDetails({rule}));
        platform::mainQueue().async([self = QPointer(this), rule] {
            if (self && self->m_delegate) {
                self->m_delegate->customRuleAdded(rule);
            }
        });
        if (isActive(*rule)) {
            reload = ReloadOperation::add;
        }
    }
    if (reload && profile) {
        m_hub.reloadProfileRules(profile, ReloadType::customRules, *reload, false, {rule});
    }
}

} // namespace qm
