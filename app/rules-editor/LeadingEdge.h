#pragma once

#include <Qt>

class QWidget;

namespace qm {

// Where a text of the editor stands: at the leading edge of its widget. A
// label or field lays its text out in the text's own direction, so a Latin
// filter or host in a right-to-left view would otherwise stand at the left,
// away from its caption.
Qt::Alignment leadingEdge(const QWidget& widget);

} // namespace qm
