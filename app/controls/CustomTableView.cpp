/*
 * A table view whose Tab reach follows full keyboard access, read once at construction.
 */
#include "app/controls/CustomTableView.h"

#include "app/controls/KeyboardFocus.h"
#include "platform/System.h"

namespace qm {

CustomTableView::CustomTableView(QWidget* parent)
    : QTableView(parent)
{
    setFocusPolicy(focusPolicyFor(true, platform::fullKeyboardAccess()));
}

CustomTableView::~CustomTableView() = default;

} // namespace qm
