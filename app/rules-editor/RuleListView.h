#pragma once

#include "app/controls/ListView.h"

#include <QPointer>
#include <functional>

class QMenu;

namespace qm {

// The table of the custom-rule list: uniform rows, several rows selectable,
// no empty selection unless allowed. A right click does not select; it opens
// the context menu, if the list has one, on the clicked row. The clicked row
// is the row under the pointer while the context menu is open and during a
// double click, else -1. Main thread only.
class RuleListView final : public ListView {
    Q_OBJECT

public:
    explicit RuleListView(QWidget* parent = nullptr);
    ~RuleListView() override;

    int clickedRow() const { return m_clickedRow; }
    // Runs the work as the handling of a click on the row (-1 for none).
    void withClickedRow(int row, const std::function<void()>& work);

    // The context menu; none shows nothing on a right click.
    QMenu* contextMenu() const { return m_contextMenu; }
    void setContextMenu(QMenu* menu) { m_contextMenu = menu; }

    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }

    // The selected rows, in row order.
    QList<int> selectedRows() const;
    // The last row selected (the current row when it is selected, else the
    // last selected one); -1 without a selection.
    int selectedRow() const;
    // Selects the row alone; an invalid row clears the selection.
    void selectRow(int row);

signals:
    // A double click, with clickedRow() set for the handlers.
    void doubleTapped();
    // Delete (Backspace, the Mac's Delete) or Forward Delete without the
    // modifiers that make them text commands.
    void deletePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    int rowAt(const QPoint& position) const;

    int m_clickedRow = -1;
    bool m_allowsEmptySelection = false;
    QPointer<QMenu> m_contextMenu;
};

} // namespace qm
