/*
 * Builds the websites part of the rule form: a caption, then a framed box holding column headings,
 * a list view backed by a DomainListModel and drawn by DomainCell, and a row of add, remove and
 * import buttons, plus a context menu and a hidden combo box for the import panel. The section
 * owns the entry vector; each mutator edits it and then hands the whole list to the model through
 * setEntries. Buttons, double-clicks, the menu and Delete or Backspace only emit signals, and the
 * form answers by calling back into removeSelected, replaceEntry and the like. Key presses and
 * context-menu events reach the section through event filters on the table and its viewport.
 */
#include "app/rules-editor/WebsitesSection.h"

#include "app/controls/CustomColor.h"
#include "app/controls/CustomView.h"
#include "app/controls/KeyboardContextMenu.h"
#include "app/controls/ListView.h"
#include "app/controls/NamedImage.h"
#include "app/controls/ThemedViews.h"
#include "app/rules-editor/DomainCell.h"
#include "app/rules-editor/DomainListModel.h"
#include "app/rules-editor/FormWidgets.h"
#include "app/shell/ApplicationLanguage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace qm {
namespace {

constexpr double kWebsitesHeadingFontSize = 12.5;
// Side of the add and remove buttons in pixels; their icons are requested 8 smaller, so a 22 by 22
// button gets a 14 by 14 image.
constexpr int kSmallButton = 22;
// The box holds the headings and the buttons besides the table.
constexpr int kBoxExtra = 60;

// The button has no parent until a layout adopts it. The view's device pixel ratio goes to
// imageNamed so the icon is made for that screen.
QToolButton* makeImageButton(const char* objectName, const char* image, const QWidget& view)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(QIcon(imageNamed(QString::fromLatin1(image), view.devicePixelRatioF(),
                                     {kSmallButton - 8, kSmallButton - 8})));
    button->setFixedSize(kSmallButton, kSmallButton);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// Order matters here: makeButtons creates m_removeDomainButton before the selectionChanged lambda
// uses it, and the table's selection model exists only after setModel, so that connect must come
// after it.
WebsitesSection::WebsitesSection(const EditorHub& hub, QWidget* parent)
    : QWidget(parent)
{
    auto* column = makeFormColumn(*this, "domainStackView");
    m_domainNameTextField = makeFormCaption("domainNameTextField", "Websites");
    column->addWidget(m_domainNameTextField);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("domainTableBox"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 4, 0, 4);
    boxLayout->setSpacing(0);
    boxLayout->addLayout(makeHeadings());

    auto* table = new ListView;
    table->setObjectName(QStringLiteral("domainTableView"));
    table->setFrameShape(QFrame::NoFrame);
    // Extended selection allows several rows at once, which removeSelected and the menu's plural
    // wording handle.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setUniformItemSizes(true);
    table->viewport()->setAutoFillBackground(false);
    table->setAccessibleName(localized("Websites"));
    // Parented to the table, so it is deleted with it and the QPointer then reads null.
    m_domainModel = new DomainListModel(DomainListModel::SubdomainTexts::told, table);
    table->setModel(m_domainModel);
    table->setItemDelegate(new DomainCell(hub, DomainCell::HostLinks::none, table));
    // Key presses on the table itself go through eventFilter for Delete, Backspace and the menu
    // key.
    table->installEventFilter(this);
    // Its context menu, from the pointer or the keyboard.
    table->viewport()->installEventFilter(this);
    m_domainTableView = table;
    boxLayout->addWidget(table);
    boxLayout->addLayout(makeButtons());
    m_domainTableBox = box;
    column->addWidget(box);

    makeMenu();
    // A double-click asks for an edit only when exactly one row is selected; with rows 2 and 5
    // selected it does nothing. The clicked row's number is sent, not -1.
    connect(table, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (selectedRows().size() == 1) {
            emit editRequested(index.row());
        }
    });
    // The remove button follows the selection: enabled with any selected row, disabled with none.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_removeDomainButton->setEnabled(!selectedRows().empty()); });
    makeSubdomainsPanel();
}

WebsitesSection::~WebsitesSection() = default;

// The left margin matches DomainCell::kNameLeading so the "Website" heading sits over the names in
// the rows. The name heading takes the spare width (stretch 1) and the subdomain heading keeps its
// own.
QLayout* WebsitesSection::makeHeadings()
{
    auto* headings = new QHBoxLayout;
    headings->setObjectName(QStringLiteral("domainHeaderView"));
    headings->setContentsMargins(DomainCell::kNameLeading, 0, 12, 0);
    m_domainNameHeaderTextField =
        makeFormCaption("domainNameHeaderTextField", "Website", kWebsitesHeadingFontSize);
    m_domainSubdomainHeaderTextField =
        makeFormCaption("domainSubdomainHeaderTextField", "Subdomains", kWebsitesHeadingFontSize);
    headings->addWidget(m_domainNameHeaderTextField, 1);
    headings->addWidget(m_domainSubdomainHeaderTextField, 0);
    return headings;
}

// The stretch pushes the import button to the right edge. The buttons forward their clicks as the
// section's signals, with no action of their own.
QLayout* WebsitesSection::makeButtons()
{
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
    connect(m_addDomainButton, &QToolButton::clicked, this, &WebsitesSection::addRequested);
    connect(m_removeDomainButton, &QToolButton::clicked, this, &WebsitesSection::removeRequested);
    connect(m_importWebsitesButton, &QToolButton::clicked, this, &WebsitesSection::importRequested);
    return buttons;
}

// "Edit Domain" sends -1, leaving the row to rowToEdit. The wording and enabling are reset on each
// show: with three rows selected the item reads "Delete Domains" and Edit is disabled; with one
// row it reads "Delete Domain" and Edit is enabled.
void WebsitesSection::makeMenu()
{
    m_domainMenu = new QMenu(this);
    m_domainMenu->setObjectName(QStringLiteral("domainMenu"));
    auto* edit = m_domainMenu->addAction(localized("Edit Domain"));
    edit->setObjectName(QStringLiteral("editDomain"));
    auto* remove = m_domainMenu->addAction(localized("Delete Domain"));
    remove->setObjectName(QStringLiteral("deleteDomain"));
    connect(edit, &QAction::triggered, this, [this] { emit editRequested(-1); });
    connect(remove, &QAction::triggered, this, &WebsitesSection::removeRequested);
    connect(m_domainMenu, &QMenu::aboutToShow, this, [this, edit, remove] {
        emit menuShown();
        const bool several = selectedRows().size() > 1;
        remove->setText(localized(several ? "Delete Domains" : "Delete Domain"));
        edit->setEnabled(!several);
    });
}

// The point is in viewport coordinates. A right-click on an unselected row makes that row current;
// on a selected row the selection is kept, so the menu covers every selected row. A click on empty
// space opens no menu.
void WebsitesSection::openDomainMenu(QPoint point, QContextMenuEvent::Reason reason)
{
    const QModelIndex index = m_domainTableView->indexAt(point);
    if (index.isValid() && !m_domainTableView->selectionModel()->isSelected(index)) {
        m_domainTableView->setCurrentIndex(index);
    }
    if (index.isValid()) {
        execContextMenu(*m_domainMenu, m_domainTableView->viewport()->mapToGlobal(point), reason);
    }
}

// Parented to the section but placed in no layout, and hidden; the import panel shows it. The item
// order matters: includeSubdomains reads index 0 as "Include subdomains".
void WebsitesSection::makeSubdomainsPanel()
{
    m_subdomainsPanelView = new QWidget(this);
    m_subdomainsPanelView->setObjectName(QStringLiteral("subdomainsPanelView"));
    m_subdomainsPanelView->setVisible(false);
    auto* accessory = new QHBoxLayout(m_subdomainsPanelView);
    m_subdomainsPopupButton = new QComboBox;
    m_subdomainsPopupButton->setObjectName(QStringLiteral("subdomainsPopupButton"));
    m_subdomainsPopupButton->addItem(localized("Include subdomains"));
    m_subdomainsPopupButton->addItem(localized("Exact websites only"));
    accessory->addWidget(m_subdomainsPopupButton);
}

void WebsitesSection::setEntries(std::vector<std::string> entries)
{
    m_entries = std::move(entries);
    m_domainModel->setEntries(m_entries);
}

// The block keeps its own order on top: inserting {a, b} before {c} gives {a, b, c}.
void WebsitesSection::insertAtTop(const std::vector<std::string>& entries)
{
    m_entries.insert(m_entries.begin(), entries.begin(), entries.end());
    m_domainModel->setEntries(m_entries);
}

// A row of -1 or past the end changes nothing, and the model is not refreshed.
void WebsitesSection::replaceEntry(int row, const std::string& entry)
{
    if (row >= 0 && static_cast<std::size_t>(row) < m_entries.size()) {
        m_entries[static_cast<std::size_t>(row)] = entry;
        m_domainModel->setEntries(m_entries);
    }
}

// With nothing selected, the current row is used instead. Rows are erased from the highest down so
// lower indexes stay valid. Rows {1, 3} of {a, b, c, d}: erasing 3 and then 1 leaves {a, c}. In
// ascending order, erasing 1 first would shift d to index 2, and 3 would then be past the end.
void WebsitesSection::removeSelected()
{
    auto rows = selectedRows();
    if (rows.empty() && m_domainTableView->currentIndex().isValid()) {
        rows.push_back(m_domainTableView->currentIndex().row());
    }
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (static_cast<std::size_t>(*row) < m_entries.size()) {
            m_entries.erase(m_entries.begin() + *row);
        }
    }
    m_domainModel->setEntries(m_entries);
}

// Sorted whatever order the selection model reports them in; removeSelected depends on this
// ascending order.
std::vector<int> WebsitesSection::selectedRows() const
{
    std::vector<int> rows;
    for (const auto& index : m_domainTableView->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::ranges::sort(rows);
    return rows;
}

// The current row wins even when it is not selected.
int WebsitesSection::rowToEdit() const
{
    if (m_domainTableView->currentIndex().isValid()) {
        return m_domainTableView->currentIndex().row();
    }
    const auto rows = selectedRows();
    return rows.empty() ? -1 : rows.front();
}

QRect WebsitesSection::rowRect(int row) const
{
    return m_domainTableView->visualRect(m_domainModel->index(row, 0));
}

void WebsitesSection::setRemoveEnabled(bool enabled)
{
    m_removeDomainButton->setEnabled(enabled);
}

// The box adds kBoxExtra for its headings and buttons: a table of 350 gives a box of 410.
void WebsitesSection::setTableHeight(int height)
{
    m_domainTableView->setFixedHeight(height);
    m_domainTableBox->setFixedHeight(height + kBoxExtra);
}

bool WebsitesSection::includeSubdomains() const
{
    return m_subdomainsPopupButton->currentIndex() == 0;
}

void WebsitesSection::setupColors()
{
    // The caption and both headings share the table footer colour.
    for (auto* caption : {m_domainNameTextField.data(), m_domainNameHeaderTextField.data(),
                          m_domainSubdomainHeaderTextField.data()}) {
        setTextColor(caption, CustomColor::tableFooterColor());
    }
    setFillColor(m_domainTableBox, CustomColor::boxColor());
}

void WebsitesSection::connectAddView(CRAddView& view) const
{
    view.domainNameTextField = m_domainNameTextField;
    view.domainNameHeaderTextField = m_domainNameHeaderTextField;
    view.domainSubdomainHeaderTextField = m_domainSubdomainHeaderTextField;
    view.domainTableBox = m_domainTableBox;
}

// Delete or Backspace is taken only while rows are selected; otherwise the key goes on to the
// table. Returning true keeps the table from handling a key the section has used.
bool WebsitesSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_domainTableView && event->type() == QEvent::KeyPress) {
        const auto& keyEvent = *static_cast<QKeyEvent*>(event);
        const auto key = keyEvent.key();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !selectedRows().empty()) {
            emit removeKeyPressed();
            return true;
        }
        if (isContextMenuShortcut(keyEvent)) {
            sendKeyboardContextMenu(*m_domainTableView);
            return true;
        }
    }
    // The QPointer is checked because the table may already be gone while events still arrive.
    if (m_domainTableView && watched == m_domainTableView->viewport() &&
        event->type() == QEvent::ContextMenu) {
        const auto& contextEvent = *static_cast<QContextMenuEvent*>(event);
        openDomainMenu(contextMenuPoint(*m_domainTableView, contextEvent), contextEvent.reason());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qm
