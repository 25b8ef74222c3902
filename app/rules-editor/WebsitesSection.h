#pragma once

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <string>
#include <vector>

namespace qm {

class CRAddView;
class DomainListModel;
class EditorHub;

// The websites of a rule: a table of entries as stored (the host in its IDNA
// form, with a leading "*" when its subdomains are included) under headings,
// in a box with the add, remove and import buttons; the table's context menu
// ("Edit Domain", "Delete Domain"); and the import panel's accessory, which
// asks whether imported websites include their subdomains. The section keeps
// the list; the form decides what the user's steps do with it. Main thread
// only.
class WebsitesSection final : public QWidget {
    Q_OBJECT

public:
    // The hub (for the rows' images) outlives the section.
    explicit WebsitesSection(const EditorHub& hub, QWidget* parent = nullptr);
    ~WebsitesSection() override;

    const std::vector<std::string>& entries() const { return m_entries; }
    void setEntries(std::vector<std::string> entries);
    // The entries put before the listed ones, in their order.
    void insertAtTop(const std::vector<std::string>& entries);
    // Replaces the entry of the row; a row outside the list is left.
    void replaceEntry(int row, const std::string& entry);
    // Removes the selected rows, else the current one.
    void removeSelected();

    // The selected rows, in ascending order.
    std::vector<int> selectedRows() const;
    // The row an edit without a clicked row is for: the current one, else the
    // first selected; -1 for none.
    int rowToEdit() const;
    QListView* tableView() const { return m_domainTableView; }
    QRect rowRect(int row) const;
    QToolButton* addDomainButton() const { return m_addDomainButton; }
    QToolButton* removeDomainButton() const { return m_removeDomainButton; }
    void setRemoveEnabled(bool enabled);
    // The table's height, the box growing with it.
    void setTableHeight(int height);

    // The import panel's accessory, and whether its choice includes the
    // subdomains (its first item).
    QWidget* subdomainsPanelView() const { return m_subdomainsPanelView; }
    bool includeSubdomains() const;

    void setupColors();
    // Hands the form's view the caption, the headings and the box it colours.
    void connectAddView(CRAddView& view) const;

signals:
    void addRequested();
    // The edit of a row; -1 for the row rowToEdit() gives.
    void editRequested(int row);
    void removeRequested();
    void importRequested();
    // Delete or Backspace in the table while rows are selected.
    void removeKeyPressed();
    // The context menu is about to show.
    void menuShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLayout* makeHeadings();
    QLayout* makeButtons();
    void makeMenu();
    // On the row at `point`; opened by the keyboard, at its first enabled item.
    void openDomainMenu(QPoint point, QContextMenuEvent::Reason reason);
    void makeSubdomainsPanel();

    std::vector<std::string> m_entries;
    QPointer<QLabel> m_domainNameTextField;
    QPointer<QLabel> m_domainNameHeaderTextField;
    QPointer<QLabel> m_domainSubdomainHeaderTextField;
    QPointer<QListView> m_domainTableView;
    QPointer<DomainListModel> m_domainModel;
    QPointer<QWidget> m_domainTableBox;
    QPointer<QToolButton> m_addDomainButton;
    QPointer<QToolButton> m_removeDomainButton;
    QPointer<QToolButton> m_importWebsitesButton;
    QPointer<QMenu> m_domainMenu;
    QPointer<QWidget> m_subdomainsPanelView;
    QPointer<QComboBox> m_subdomainsPopupButton;
};

} // namespace qm
