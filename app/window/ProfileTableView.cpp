/*
 * Sets up the profile list as a frameless, single-selection, non-editable list and routes
 * Delete/Backspace and context-menu requests to handlers its owner installs. While a context menu
 * handler runs, m_clickedRow holds the row under the point, so clickedRow() reads that row only
 * during the handler. The focus policy follows the controls hub's crAdd flag and is worked out
 * again on every hub change.
 */
#include "app/window/ProfileTableView.h"

#include "app/controls/ControlsHub.h"
#include "app/controls/KeyboardContextMenu.h"
#include "app/controls/KeyboardFocus.h"
#include "app/window/FirstResponderFilter.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

namespace qm {

ProfileTableView::ProfileTableView(QWidget* parent)
    : ListView(parent)
{
    setObjectName(QStringLiteral("tableView"));
    setResponderRole(this, responder_role::kProfileTableView);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    updateFocusPolicy();
    connect(&ControlsHub::instance(), &ControlsHub::changed, this,
            &ProfileTableView::updateFocusPolicy);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void ProfileTableView::updateFocusPolicy()
{
    // Called from the constructor and from each ControlsHub::changed, so the policy tracks crAdd
    // as it changes.
    setFocusPolicy(focusPolicyFor(true, !ControlsHub::instance().crAdd()));
}

void ProfileTableView::openContextMenu(int row, QPoint globalPosition,
                                       QContextMenuEvent::Reason reason)
{
    // The row is set before the handler so that menu validation inside it can read clickedRow().
    m_clickedRow = row;
    if (m_contextMenuHandler) {
        m_contextMenuHandler(globalPosition, reason);
    }
    // Reset once the handler returns, so reads made outside an open menu see -1.
    m_clickedRow = -1;
}

void ProfileTableView::keyPressEvent(QKeyEvent* event)
{
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // The key is offered to the sidebar only outside an editing state, so Backspace still reaches
    // a rename editor. If there is no handler, or the handler returns false, the key goes on to
    // ListView.
    if (deleteKey && state() != EditingState && m_deleteKeyHandler && m_deleteKeyHandler()) {
        event->accept();
        return;
    }
    // Keyboard context-menu shortcuts are turned into a context menu request, except while
    // editing.
    if (isContextMenuShortcut(*event) && state() != EditingState) {
        event->accept();
        sendKeyboardContextMenu(*this);
        return;
    }
    ListView::keyPressEvent(event);
}

void ProfileTableView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint point = contextMenuPoint(*this, *event);
    // The row under the point becomes the clicked row. A point with no row below it gives -1, and
    // the menu then acts on the selection.
    openContextMenu(indexAt(point).row(), viewport()->mapToGlobal(point), event->reason());
    event->accept();
}

void ProfileTableView::focusInEvent(QFocusEvent* event)
{
    ListView::focusInEvent(event);
    // Repaints on focus changes so rows switch between the emphasized and normal styles.
    viewport()->update();
}

void ProfileTableView::focusOutEvent(QFocusEvent* event)
{
    ListView::focusOutEvent(event);
    viewport()->update();
}

} // namespace qm
