#pragma once

#include "app/controls/SelectionShape.h"

#include <QPainter>
#include <QRectF>
#include <QStyleOptionViewItem>

namespace qm {

// The row under a profile's cell: a selected row is a rounded rectangle,
// inset from the list's edges. Main thread only.
class ProfileRowView final {
public:
    // The rounded rectangle a selected row is filled in.
    static QRectF selectionRect(const QStyleOptionViewItem& option);
    // Draws the selection when the row is selected; nothing otherwise.
    static void drawSelection(QPainter& painter, const QStyleOptionViewItem& option,
                              const SelectionLook& look);
};

} // namespace qm
