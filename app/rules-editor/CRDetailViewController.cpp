/*
 * Builds and fills the read-only pane for one custom rule: its name, URL filter with flags and
 * match kind, selector, resource and load types, websites table and scope. With no rule it shows a
 * centred message and possibly an Add Examples button instead. configureView gathers flags from
 * the hub and the delegate, present turns rule, row count and flags into a DetailPresentation, and
 * show applies that to the labels and sections. The add menu, Edit and Share forward to the
 * delegate; progress notifications hold the buttons disabled while work runs, and the examples
 * import reports back on the main queue.
 */
#include "app/rules-editor/CRDetailViewController.h"

#include "app/controls/CustomButtons.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/controls/KeyboardContextMenu.h"
#include "app/controls/MenuToolButton.h"
#include "app/controls/NamedImage.h"
#include "app/rules-editor/CRDetailViewControllerDelegate.h"
#include "app/rules-editor/DomainCell.h"
#include "app/rules-editor/DomainListModel.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/LeadingEdge.h"
#include "app/rules-editor/RuleKind.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainThreadObserver.h"
#include "app/shell/PaneNotifications.h"
#include "platform/MainQueue.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <array>
#include <tuple>

namespace qm {
namespace {

// Font sizes for the name, the empty-pane message, the section texts and the websites table's
// headings.
constexpr double kDetailNameFontSize = 16;
constexpr double kDetailMessageFontSize = 16;
constexpr double kDetailTextFontSize = 13.5;
constexpr double kDetailHeadingFontSize = 12.5;
// Left, top, right and bottom, the order QMargins takes them in.
constexpr QMargins kPaneMargins{20, 16, 20, 12};
constexpr int kSectionSpacing = 14;
// Side of the square add and share buttons; their icons are drawn 8 smaller, at 18 by 18.
constexpr int kButtonSize = 26;

// The add menu's entries, in their order: the command each runs and the
// action whose kind is its title.
struct AddMenuEntry {
    void (CRDetailViewController::*command)();
    BlockerAction action;
};
// The menu is built in this order, so it is the order the user sees; each title comes from
// ruleKindTitle of the entry's action.
constexpr std::array<AddMenuEntry, 8> kAddMenu{{
    {&CRDetailViewController::addBlockCustomRule, BlockerAction::blockContent},
    {&CRDetailViewController::addHideCustomRule, BlockerAction::hideContent},
    {&CRDetailViewController::addCookiesCustomRule, BlockerAction::stripCookies},
    {&CRDetailViewController::addIgnoreContentCustomRule, BlockerAction::allowContent},
    {&CRDetailViewController::addSecureContentCustomRule, BlockerAction::secureContent},
    {&CRDetailViewController::addBlockWebsitesCustomRule, BlockerAction::blockWebsites},
    {&CRDetailViewController::addIgnoreCustomRule, BlockerAction::allowWebsites},
    {&CRDetailViewController::addSecureCustomRule, BlockerAction::secureWebsites},
}};

// Every pane label is plain text, wrapped and selectable with the mouse, so rule text containing
// markup characters is shown as typed.
QLabel* makeLabel(const char* objectName, double size, const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setFont(CustomFont::fontWithSizeAndWeight(size, FontWeight::regular));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A label of the pane: the field the pane fills (none for a caption), the
// detail view's outlet that colours it, and its name.
struct PaneLabel {
    // Address of the controller's field to fill; null for captions and headings, which are never
    // refilled.
    QPointer<QLabel>* pane;
    // Member pointer into CRDetailView, set to the made label so the view can colour it.
    QPointer<QWidget> CRDetailView::*outlet;
    const char* name;
};

// Moves the end of an examples import to the main thread, while the pane
// lives.
class ExamplesImport final : public FileDataHandlerDelegate {
public:
    explicit ExamplesImport(std::function<void(bool added)> ended)
        : m_ended(std::move(ended))
    {
    }

    // The outcome is reduced to succeeded or not and posted to the main queue. The posted lambda
    // runs a copy of the callback, so that callback needs its own guard on the pane, as the one
    // addExamples makes has.
    void fileOperationEnded(const FileOperationEnd& end) override
    {
        platform::mainQueue().async(
            [ended = m_ended, added = end.outcome == FileOperationEnd::Outcome::succeeded] {
                ended(added);
            });
    }

private:
    const std::function<void(bool added)> m_ended;
};

// The icon is the button less a 4-pixel inset on each side, drawn at the widget's device pixel
// ratio.
QIcon iconNamed(const char* name, const QWidget& view)
{
    return QIcon(imageNamed(QString::fromLatin1(name), view.devicePixelRatioF(),
                            {kButtonSize - 8, kButtonSize - 8}));
}

// Visibility always follows shown.visible; a null detail label leaves only the main text set.
void showSection(QWidget* section, const DetailSection& shown, QLabel* text, QLabel* detail)
{
    section->setVisible(shown.visible);
    text->setText(QString::fromStdString(shown.text));
    if (detail) {
        detail->setText(QString::fromStdString(shown.detail));
    }
}

// A line without text is hidden and its text emptied, so a hidden label keeps no stale value.
void showLine(QLabel* line, const std::optional<std::string>& text)
{
    line->setVisible(text.has_value());
    line->setText(QString::fromStdString(text.value_or("")));
}

} // namespace

// buildView must run first, since setupAccessibility and configureView use the widgets it makes;
// the observers are added only after the first configuration.
CRDetailViewController::CRDetailViewController(EditorHub& hub, QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    setAppController(&hub);
    setObjectName(QStringLiteral("crDetailViewController"));
    buildView();
    setupAccessibility();
    viewDidLoad();
    configureView();
    addObservers();
}

// The observations are dropped first, so no notification callback runs while the other members are
// being destroyed.
CRDetailViewController::~CRDetailViewController()
{
    m_observations.clear();
}

// Top to bottom: name, scrollable sections, empty-pane message, Add Examples button, a stretch,
// then the button bar. The message and the scroll area share stretch 1, but show makes only one of
// them visible at a time.
void CRDetailViewController::buildView()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_crDetailView = new CRDetailView;
    m_crDetailView->setObjectName(QStringLiteral("crDetailView"));
    root->addWidget(m_crDetailView);
    auto* layout = new QVBoxLayout(m_crDetailView);
    layout->setContentsMargins(kPaneMargins);
    layout->setSpacing(kSectionSpacing);

    m_nameView = new QWidget;
    m_nameView->setObjectName(QStringLiteral("nameView"));
    auto* name = new QVBoxLayout(m_nameView);
    name->setContentsMargins(0, 0, 0, 0);
    m_nameTextField = makeLabel("nameTextField", kDetailNameFontSize);
    m_crDetailView->nameTextField = m_nameTextField;
    name->addWidget(m_nameTextField);
    layout->addWidget(m_nameView);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("containerView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a control that takes no focus leaves the focus where it is.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(buildSections());
    scroll->widget()->setAutoFillBackground(false);
    m_scrollArea = scroll;
    layout->addWidget(scroll, 1);

    m_messageLabel = makeLabel("messageLabel", kDetailMessageFontSize);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    // Unlike the other labels makeLabel makes, the empty-pane message cannot be selected.
    m_messageLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_messageLabel->setVisible(false);
    m_crDetailView->messageLabel = m_messageLabel;
    layout->addWidget(m_messageLabel, 1);

    auto* examples = new CustomButton(localized("Add Examples"));
    examples->setObjectName(QStringLiteral("addExamplesButton"));
    examples->setVisible(false);
    connect(examples, &QPushButton::clicked, this, &CRDetailViewController::addExamples);
    m_addExamplesButton = examples;
    layout->addWidget(examples, 0, Qt::AlignHCenter);
    layout->addStretch();

    layout->addWidget(buildButtons());
}

// Each section is a caption over value labels in one column. Every caption and value label also
// goes into m_sectionLabels, so show can realign them all to their leading edge.
QWidget* CRDetailViewController::buildSections()
{
    auto* stack = new QWidget;
    stack->setObjectName(QStringLiteral("detailStackView"));
    m_detailStackView = stack;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionSpacing);

    // Each label goes where the pane fills it and where the detail view
    // colours it.
    const auto addLabel = [this](const PaneLabel& label, double size, const QString& text = {}) {
        auto* made = makeLabel(label.name, size, text);
        if (label.pane) {
            *label.pane = made;
        }
        m_crDetailView.data()->*label.outlet = made;
        return made;
    };
    // Makes the section into the given pointer, localizes the caption and returns the column, so
    // the websites section can append its table box.
    const auto addSection = [&](QPointer<QWidget>& section, const char* name,
                                const PaneLabel& caption, const char* captionText,
                                std::initializer_list<PaneLabel> fields) {
        section = new QWidget;
        section->setObjectName(QString::fromLatin1(name));
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        auto* captionLabel = addLabel(caption, kDetailTextFontSize, localized(captionText));
        m_sectionLabels.push_back(captionLabel);
        column->addWidget(captionLabel);
        for (const auto& field : fields) {
            auto* label = addLabel(field, kDetailTextFontSize);
            m_sectionLabels.push_back(label);
            column->addWidget(label);
        }
        layout->addWidget(section);
        return column;
    };
    addSection(m_filterStackView, "filterStackView",
               {nullptr, &CRDetailView::urlFilterNameTextField, "urlFilterNameTextField"},
               "URL Filter",
               {{&m_urlFilterTextField, &CRDetailView::urlFilterTextField, "urlFilterTextField"},
                {&m_urlFilterSelectionTextField, &CRDetailView::urlFilterSelectionTextField,
                 "urlFilterSelectionTextField"},
                {&m_urlFilterInfoTextField, &CRDetailView::urlFilterInfoTextField,
                 "urlFilterInfoTextField"}});
    addSection(m_selectorStackView, "selectorStackView",
               {nullptr, &CRDetailView::selectorNameTextField, "selectorNameTextField"}, "Selector",
               {{&m_selectorTextField, &CRDetailView::selectorTextField, "selectorTextField"}});
    addSection(m_resourceStackView, "resourceStackView",
               {nullptr, &CRDetailView::resourceNameTextField, "resourceNameTextField"},
               "Resource Types",
               {{&m_resourceSelectionTextField, &CRDetailView::resourceSelectionTextField,
                 "resourceSelectionTextField"},
                {&m_resourceTextField, &CRDetailView::resourceTextField, "resourceTextField"}});
    addSection(m_loadStackView, "loadStackView",
               {nullptr, &CRDetailView::loadNameTextField, "loadNameTextField"}, "Load Types",
               {{&m_loadSelectionTextField, &CRDetailView::loadSelectionTextField,
                 "loadSelectionTextField"},
                {&m_loadTextField, &CRDetailView::loadTextField, "loadTextField"}});

    auto* websites = addSection(
        m_domainStackView, "domainStackView",
        {nullptr, &CRDetailView::domainNameTextField, "domainNameTextField"}, "Websites", {});
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("domainTableBox"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 4, 0, 0);
    boxLayout->setSpacing(0);
    auto* headings = new QHBoxLayout;
    headings->setContentsMargins(DomainCell::kNameLeading, 0, 12, 0);
    // The Website heading stretches and the Subdomains heading keeps its size; the row starts at
    // DomainCell::kNameLeading and ends 12 from the right, to line up with the cells below.
    for (const auto& [heading, text, stretch] :
         {std::tuple{PaneLabel{nullptr, &CRDetailView::domainNameHeaderTextField,
                               "domainNameHeaderTextField"},
                     "Website", 1},
          std::tuple{PaneLabel{nullptr, &CRDetailView::domainSubdomainHeaderTextField,
                               "domainSubdomainHeaderTextField"},
                     "Subdomains", 0}}) {
        auto* label = addLabel(heading, kDetailHeadingFontSize, localized(text));
        label->setWordWrap(false);
        headings->addWidget(label, stretch);
    }
    boxLayout->addLayout(headings);
    // Display only: no selection and no focus. Mouse tracking lets the cell delegate, made with
    // HostLinks::open, follow the pointer over the rows.
    auto* table = new QListView;
    table->setObjectName(QStringLiteral("domainTableView"));
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setUniformItemSizes(true);
    // Its height is the rows' (configureConstraints); a list that asked to
    // grow would make its section grow, and the section's caption with it.
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    table->setFocusPolicy(Qt::NoFocus);
    table->viewport()->setAutoFillBackground(false);
    table->setAutoFillBackground(false);
    table->setMouseTracking(true);
    // Parented to the table, so the model goes when the table does.
    m_domainModel = new DomainListModel(DomainListModel::SubdomainTexts::untold, table);
    table->setModel(m_domainModel);
    table->setItemDelegate(new DomainCell(m_hub, DomainCell::HostLinks::open, table));
    m_domainTableView = table;
    boxLayout->addWidget(table);
    m_domainTableBox = box;
    m_crDetailView->domainTableBox = box;
    websites->addWidget(box);

    addSection(m_domainFilterStackView, "domainFilterStackView",
               {nullptr, &CRDetailView::domainFilterNameTextField, "domainFilterNameTextField"},
               "Applies To",
               {{&m_domainFilterTextField, &CRDetailView::domainFilterTextField,
                 "domainFilterTextField"}});
    layout->addStretch();
    return stack;
}

QWidget* CRDetailViewController::buildButtons()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("buttonBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);

    // The menu has no parent, so the unique_ptr owns it. Each action connects straight to its
    // member command; an action whose kind has no title gets an empty text.
    m_addMenu = std::make_unique<QMenu>();
    m_addMenu->setObjectName(QStringLiteral("addMenu"));
    for (const auto& [command, action] : kAddMenu) {
        connect(m_addMenu->addAction(ruleKindTitle(action).value_or(QString())),
                &QAction::triggered, this, command);
    }

    auto* add = new MenuToolButton;
    add->setObjectName(QStringLiteral("addButton"));
    add->setIcon(iconNamed("add", *this));
    add->setFixedSize(kButtonSize, kButtonSize);
    add->setAutoRaise(true);
    // A click opens the add menu rather than adding a rule; qOverload picks the addCustomRule that
    // takes no argument.
    connect(add, &QToolButton::clicked, this, qOverload<>(&CRDetailViewController::addCustomRule));
    m_addButton = add;

    auto* edit = new CustomButton(localized("Edit"));
    edit->setObjectName(QStringLiteral("editButton"));
    connect(edit, &QPushButton::clicked, this, &CRDetailViewController::editCustomRule);
    m_editButton = edit;

    auto* share = new MenuToolButton;
    share->setObjectName(QStringLiteral("shareButton"));
    share->setIcon(iconNamed("share", *this));
    share->setFixedSize(kButtonSize, kButtonSize);
    share->setAutoRaise(true);
    // The share button acts on the press.
    connect(share, &QToolButton::pressed, this, &CRDetailViewController::shareCustomRule);
    m_shareButton = share;

    row->addWidget(add);
    row->addStretch();
    row->addWidget(edit);
    row->addWidget(share);
    return bar;
}

void CRDetailViewController::setupAccessibility()
{
    // Screen readers tell these from the sidebar's and the form's buttons of
    // the same name by their description.
    const struct {
        QWidget* button;
        const char* tip;
        const char* label;
        const char* help;
    } rows[] = {
        {m_addButton, "Add a new custom rule", "Add", "Adds a new custom rule"},
        {m_editButton, "Edit the selected custom rule", "Edit", "Edits the selected custom rule"},
        {m_shareButton, "Share the selected custom rule", "Share",
         "Shares the selected custom rule"},
    };
    // Tip, accessible name and description of each button are localized from its own row.
    for (const auto& row : rows) {
        row.button->setToolTip(localized(row.tip));
        row.button->setAccessibleName(localized(row.label));
        row.button->setAccessibleDescription(localized(row.help));
    }
}

// Progress notifications hold the buttons disabled while work runs; the observations end with
// m_observations.
void CRDetailViewController::addObservers()
{
    m_observations.push_back(observeOnMainThread(notifications::kBeginProgress, this,
                                                 [this](const auto&) { beginProgress(); }));
    m_observations.push_back(observeOnMainThread(notifications::kEndProgress, this,
                                                 [this](const auto&) { endProgress(); }));
}

// The detail view gets the same rule pointer. Nothing is redrawn here, so configureView must
// follow, as the container calls it.
void CRDetailViewController::setCustomRule(CustomRulePtr rule)
{
    m_customRule = std::move(rule);
    m_crDetailView->customRule = m_customRule;
}

// defaultProfile is false when no profile is selected, and rulesUnread is false without a
// delegate. The rule may be null, which present turns into the empty pane.
void CRDetailViewController::configureView()
{
    const auto profile = m_hub.selectedProfile();
    const DetailFlags flags{
        .appActive = m_hub.appActive(),
        .crSearch = m_hub.crSearch(),
        .defaultProfile =
            profile && profile->blockerProfileID() == BlockerProfile::kDefaultProfileID,
        .rulesUnread = m_delegate && m_delegate->rulesUnread(),
    };
    show(present(m_customRule.get(), m_rows, flags));
}

// Alignment is recomputed on every show, so labels follow the leading edge of their current text.
// The buttons are set before the empty case returns, so an empty pane still gets its Add state.
// Add Examples is enabled again each time, undoing the disable in addExamples.
void CRDetailViewController::show(const DetailPresentation& shown)
{
    for (const auto& label : m_sectionLabels) {
        label->setAlignment(leadingEdge(*label));
    }
    m_nameTextField->setAlignment(leadingEdge(*m_nameTextField));
    m_messageLabel->setVisible(shown.empty);
    m_addExamplesButton->setVisible(shown.addExamplesVisible);
    m_addExamplesButton->setEnabled(true);
    m_nameView->setVisible(!shown.empty);
    m_scrollArea->setVisible(!shown.empty);
    setButtonsEnabled(shown.addEnabled, shown.editEnabled, shown.shareEnabled);
    if (shown.empty) {
        m_messageLabel->setText(QString::fromStdString(shown.message));
        return;
    }
    m_nameTextField->setText(QString::fromStdString(shown.name));
    showSection(m_filterStackView, shown.filter, m_urlFilterTextField, nullptr);
    showLine(m_urlFilterSelectionTextField, shown.flagsLine);
    showLine(m_urlFilterInfoTextField, shown.matchKindLine);
    showSection(m_selectorStackView, shown.selector, m_selectorTextField, nullptr);
    showSection(m_resourceStackView, shown.resources, m_resourceSelectionTextField,
                m_resourceTextField);
    showSection(m_loadStackView, shown.loads, m_loadSelectionTextField, m_loadTextField);
    m_domainStackView->setVisible(shown.websitesVisible);
    // The table's height comes from the presentation; the box gets its own height, or 0 while the
    // websites are hidden.
    m_domainModel->setEntries(shown.websites);
    m_domainTableView->setFixedHeight(shown.tableHeight);
    m_domainTableBox->setFixedHeight(shown.websitesVisible ? shown.boxHeight : 0);
    m_domainFilterStackView->setVisible(shown.scopeVisible);
    m_domainFilterTextField->setText(QString::fromStdString(shown.scope.value_or("")));
    // Colours last, once texts and visibility are set.
    setupColors();
}

void CRDetailViewController::setButtonsEnabled(bool add, bool edit, bool share)
{
    m_addButton->setEnabled(add);
    m_editButton->setEnabled(edit);
    m_shareButton->setEnabled(share);
}

// Only with a rule shown; disableWhileBusy keeps its state in m_busy until endProgress resets it.
void CRDetailViewController::beginProgress()
{
    if (m_customRule) {
        disableWhileBusy(m_busy, {m_addButton, m_editButton, m_shareButton});
    }
}

// With a rule, all three buttons come back enabled; without one their state is left as it was. The
// busy state is dropped in both cases.
void CRDetailViewController::endProgress()
{
    if (m_customRule) {
        setButtonsEnabled(true, true, true);
    }
    m_busy.reset();
}

// Both secure kinds, for websites and for content, first need admitsSecureRules on the hub's
// Safari services; without it an alert is shown and nothing is added. Other kinds go straight to
// the delegate, if there is one.
void CRDetailViewController::addCustomRule(BlockerAction action)
{
    const bool secure =
        action == BlockerAction::secureWebsites || action == BlockerAction::secureContent;
    if (secure && !admitsSecureRules(m_hub.safariServices())) {
        m_hub.showOkayAlert(
            localized("The custom rule type requires Safari 10.").toStdString(),
            localized("The custom rule type is only available in Safari 10. You can create the "
                      "custom rule if you have Safari 10 installed.")
                .toStdString(),
            [](ModalResponse) {});
        return;
    }
    if (m_delegate) {
        m_delegate->addCustomRuleDetailAction(action);
    }
}

void CRDetailViewController::addBlockCustomRule()
{
    addCustomRule(BlockerAction::blockContent);
}

void CRDetailViewController::addHideCustomRule()
{
    addCustomRule(BlockerAction::hideContent);
}

void CRDetailViewController::addIgnoreCustomRule()
{
    addCustomRule(BlockerAction::allowWebsites);
}

void CRDetailViewController::addCookiesCustomRule()
{
    addCustomRule(BlockerAction::stripCookies);
}

void CRDetailViewController::addBlockWebsitesCustomRule()
{
    addCustomRule(BlockerAction::blockWebsites);
}

void CRDetailViewController::addIgnoreContentCustomRule()
{
    addCustomRule(BlockerAction::allowContent);
}

void CRDetailViewController::addSecureCustomRule()
{
    addCustomRule(BlockerAction::secureWebsites);
}

void CRDetailViewController::addSecureContentCustomRule()
{
    addCustomRule(BlockerAction::secureContent);
}

// Opens the add menu above the button, its top one menu height above the button's top. Left to
// right, the left edges meet. Right to left, the right edges meet: a button spanning x 300 to 325
// and a menu 200 wide give left = 325 + 1 - 200 = 126.
void CRDetailViewController::addCustomRule()
{
    const QSize menu = m_addMenu->sizeHint();
    const QRect button(m_addButton->mapToGlobal(QPoint(0, 0)), m_addButton->size());
    const int left = isRightToLeft() ? button.right() + 1 - menu.width() : button.left();
    popUpMenu(*m_addMenu, QPoint(left, button.top() - menu.height()),
              menuOpeningReason(m_addButton));
}

void CRDetailViewController::editCustomRule()
{
    if (m_delegate) {
        m_delegate->editCustomRuleDetailAction();
    }
}

// The delegate gets the share button itself along with the request.
void CRDetailViewController::shareCustomRule()
{
    if (m_delegate) {
        m_delegate->shareCustomRuleDetailAction(m_shareButton);
    }
}

void CRDetailViewController::addExamples()
{
    // Added, the examples take the button's place: the focus goes to the
    // list, whose first rule a reader is told has it.
    disableWhileBusy(m_busy, {m_addExamplesButton},
                     m_delegate ? m_delegate->focusAfterPaneWork() : nullptr);
    // The import object is kept in m_examplesImport and given to the handler as its delegate; its
    // callback checks that the pane still exists before reporting.
    if (const auto handler = m_hub.makeFileDataHandler()) {
        m_examplesImport = std::make_shared<ExamplesImport>([self = QPointer(this)](bool added) {
            if (self) {
                self->examplesImportEnded(added);
            }
        });
        handler->setDelegate(m_examplesImport);
        handler->addExamplesToProfile(m_hub.selectedProfile());
    }
}

// Examples that were added reload the list, which hands the pane a rule in
// place of the button; otherwise the button comes back.
void CRDetailViewController::examplesImportEnded(bool added)
{
    // After a success the button stays disabled; the show that follows the list's reload enables
    // it again.
    if (!added) {
        m_addExamplesButton->setEnabled(true);
    }
    m_busy.reset();
}

// The base colours come first, then the detail view colours its outlets.
void CRDetailViewController::setupColors()
{
    MainViewController::setupColors();
    m_crDetailView->setupColors();
}

} // namespace qm
