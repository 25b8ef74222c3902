/*
 * Sets up the custom-rule list view and routes its input. A right press is swallowed, so it never
 * changes the selection. A left double click and the context menu run inside withClickedRow, so
 * their handlers can read clickedRow(). Backspace or Delete with no modifier becomes
 * deletePressed. The selection queries read the selection model, and selectionCommand blocks
 * clicks that would leave nothing selected unless an empty selection is allowed. The clicked row
 * is shared state that ClickedRowScope sets for one handler and resets to -1 after it.
 */
#include "app/rules-editor/RuleListView.h"

#include "app/controls/KeyboardContextMenu.h"
#include "app/controls/KeyboardFocus.h"
#include "platform/System.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

namespace qm {
namespace {

// Restores the clicked row to -1 when the handling that set it ends.
class ClickedRowScope {
public:
    // Holds a reference to the view's field, so the scope must end before the view does; it writes
    // the row as soon as it is built.
    ClickedRowScope(int& clickedRow, int row)
        : m_clickedRow(clickedRow)
    {
        m_clickedRow = row;
    }
    // Runs on every exit from the scope, including one through an exception from the work, so
    // clickedRow() reads -1 again once the handling ends.
    ~ClickedRowScope() { m_clickedRow = -1; }
    // Not copyable, so exactly one scope resets the row.
    ClickedRowScope(const ClickedRowScope&) = delete;
    ClickedRowScope& operator=(const ClickedRowScope&) = delete;

private:
    int& m_clickedRow;
};

} // namespace

RuleListView::RuleListView(QWidget* parent)
    : ListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(focusPolicyFor(true, platform::fullKeyboardAccess()));
}

RuleListView::~RuleListView() = default;

QList<int> RuleListView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel()) {
        return rows;
    }
    // selectedIndexes gives one index per selected cell, and the list has one column, so that is
    // one per row; the order follows the selection ranges, which is why the rows are sorted below.
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int RuleListView::selectedRow() const
{
    if (!selectionModel()) {
        return -1;
    }
    // Prefers the current index when it is selected. For example, with rows 2 and 5 selected and
    // row 2 current, the result is 2; with row 7 current but unselected, it is 5, the highest
    // selected row.
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current)) {
        return current.row();
    }
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.last();
}

void RuleListView::selectRow(int row)
{
    if (!model() || !selectionModel()) {
        return;
    }
    // A row outside the model, such as -1 or rowCount(), gives an invalid index and clears the
    // selection instead.
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    // ClearAndSelect drops the old selection and makes the row current, so selectedRow() then
    // returns this row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

int RuleListView::rowAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    return index.isValid() ? index.row() : -1;
}

void RuleListView::withClickedRow(int row, const std::function<void()>& work)
{
    const ClickedRowScope clicked(m_clickedRow, row);
    work();
}

void RuleListView::mousePressEvent(QMouseEvent* event)
{
    // Accepting without calling the base keeps a right press from moving the current row or the
    // selection; the context menu event that follows does the work.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    ListView::mousePressEvent(event);
}

void RuleListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base runs first, so the press's selection change is in place before the doubleTapped
    // handlers read the selection.
    ListView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A double click beside the rows passes -1 as the clicked row.
    withClickedRow(rowAt(event->position().toPoint()), [this] { emit doubleTapped(); });
}

void RuleListView::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted even when no menu shows, so the event does not go on to the parent widget.
    event->accept();
    if (!m_contextMenu || m_contextMenu->isEmpty()) {
        return;
    }
    // The scroll area hands the viewport's event on: its position is the
    // viewport's.
    const QPoint point = contextMenuPoint(*this, *event);
    // A right click beside the rows opens the menu with the clicked row at -1.
    withClickedRow(rowAt(point), [&] {
        execContextMenu(*m_contextMenu, viewport()->mapToGlobal(point), event->reason());
    });
}

void RuleListView::keyPressEvent(QKeyEvent* event)
{
    const bool deleteKey = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // Masking out KeypadModifier lets the keypad's Delete count; any other modifier, such as
    // Shift+Delete, falls through to the base handling.
    if (deleteKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        emit deletePressed();
        return;
    }
    // The context-menu shortcut goes to sendKeyboardContextMenu for this view instead of the
    // base's key handling.
    if (isContextMenuShortcut(*event)) {
        event->accept();
        sendKeyboardContextMenu(*this);
        return;
    }
    ListView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags RuleListView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const
{
    const auto command = ListView::selectionCommand(index, event);
    if (m_allowsEmptySelection || !selectionModel()) {
        return command;
    }
    // Without an empty selection, a click beside the rows or a toggle of the
    // only selected row changes nothing.
    if (!index.isValid()) {
        return QItemSelectionModel::NoUpdate;
    }
    // For example, with only row 3 selected, a Ctrl-click on row 3 would empty the selection and
    // is ignored; with rows 3 and 4 selected, it goes ahead.
    if (command.testFlag(QItemSelectionModel::Toggle) && selectionModel()->isSelected(index) &&
        selectionModel()->selectedIndexes().size() == 1) {
        return QItemSelectionModel::NoUpdate;
    }
    return command;
}

} // namespace qm
