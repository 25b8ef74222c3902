#pragma once

#include "app/shell/EditTarget.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>

class QMenuBar;

namespace qm {

// The Edit menu: Copy, Paste and Delete, each sent to the widget that has the
// focus, or had it before the menu bar took it (a text field answers for
// itself), or to the nearest EditTarget above it. The items are validated when the menu opens and
// again when chosen, since a shortcut acts while the menu is closed. Main thread only.
class EditMenu final : public QObject {
    Q_OBJECT

public:
    // Adds the menu to the bar before `before` (at the end when null).
    EditMenu(QMenuBar& menuBar, QAction* before, QObject* parent = nullptr);
    ~EditMenu() override;

    QMenu* menu() const { return m_menu; }
    QAction* action(EditCommand command) const;

    // Enables each item by the edit focus widget's answer, as when the menu
    // opens.
    void validateItems();

private:
    void choose(EditCommand command);

    QPointer<QMenu> m_menu;
    QPointer<QAction> m_copy;
    QPointer<QAction> m_paste;
    QPointer<QAction> m_delete;
};

} // namespace qm
