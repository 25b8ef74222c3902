#pragma once

#include <QStyleOptionViewItem>

namespace qm {

// The platform's background styles of a table cell, by their raw values.
enum class BackgroundStyle {
    normal = 0,
    // The selected row of the focused table.
    emphasized = 1,
    raised = 2,
    lowered = 3,
};

// A row is emphasized while it is selected in the active window.
BackgroundStyle backgroundStyle(const QStyleOptionViewItem& option);

} // namespace qm
