#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <optional>

namespace qm {

// How a selected row is drawn: its fill and, while its list does not have
// the focus, an edge inside its shape. The unemphasized fill is the palette's
// faint grey, which does not stand out from the page, so the edge shows the
// selection at 3:1 on the page, on the sidebar and on the fill.
struct SelectionLook {
    QColor fill;
    std::optional<QColor> edge;
};

// The look of the selection: the platform's selection colour when emphasized
// (the selected row of the focused list), else the unemphasized cell colour
// and its edge of a list drawn dark or light (a dark sidebar in a light window
// is drawn dark).
SelectionLook selectionLook(bool emphasized, bool darkList);

// Fills the shape and draws its edge inside it, antialiased.
void drawSelectionShape(QPainter& painter, const QPainterPath& shape, const SelectionLook& look);

} // namespace qm
