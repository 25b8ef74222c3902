#pragma once

// The row views of the editor's tables: how a row's selection is drawn.

#include <QPainter>
#include <QRectF>

namespace qm {

// The background of a row of the custom-rule list: a selected row is an
// inset rectangle with corner radius 10, in the platform's selection colour
// while the row is emphasized, else the palette's unemphasized cell colour
// inside its edge (SelectionShape).
class CustomRuleRowView {
public:
    CustomRuleRowView() = delete;

    // How far the selection stands in from the row's sides.
    static constexpr int kSelectionInsetX = 15;

    // The bounds moved by 15 along x and 2 along y, 30 narrower, 2 lower.
    static QRectF selectionRect(const QRectF& bounds);
    static void drawSelection(QPainter& painter, const QRectF& bounds, bool emphasized);
};

// The background of a selected row of a websites table: the whole row in the
// platform's selection colour while emphasized, else the unemphasized cell
// colour inside its edge.
class DomainRowView {
public:
    DomainRowView() = delete;

    static void drawSelection(QPainter& painter, const QRectF& bounds, bool emphasized);
};

} // namespace qm
