#pragma once

#include "app/controls/ListView.h"

#include <QContextMenuEvent>
#include <functional>

namespace qm {

// The profile list ("tableView", responder role "ProfileTableView"): uniform
// 60-point rows, the context menu on the row under the pointer, and the
// Delete and Backspace keys offered to the sidebar first. Tab does not reach
// it while a custom rule is being added (the hub's crAdd), so that no arrow
// key meant for the form changes the profile. Main thread only.
class ProfileTableView final : public ListView {
    Q_OBJECT

public:
    explicit ProfileTableView(QWidget* parent = nullptr);

    // The row the context menu was opened on while it is open; -1 otherwise.
    int clickedRow() const { return m_clickedRow; }
    // Called for Delete and Backspace; true takes the key.
    void setDeleteKeyHandler(std::function<bool()> handler)
    {
        m_deleteKeyHandler = std::move(handler);
    }
    // Runs the context menu for the row under the point (-1 for none), opened
    // by the mouse or the keyboard.
    using ContextMenuHandler =
        std::function<void(QPoint globalPosition, QContextMenuEvent::Reason reason)>;
    void setContextMenuHandler(ContextMenuHandler handler)
    {
        m_contextMenuHandler = std::move(handler);
    }
    void openContextMenu(int row, QPoint globalPosition,
                         QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateFocusPolicy();

    int m_clickedRow = -1;
    std::function<bool()> m_deleteKeyHandler;
    ContextMenuHandler m_contextMenuHandler;
};

} // namespace qm
