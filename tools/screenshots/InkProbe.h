#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace qm::screenshots {

// A point of the view, inside area, where text drawn there is solid: its
// colour is the one farthest from the area's most common colour (the
// background), and every device pixel of the point has it. Text's edges are
// blended with the background; a test samples this point for the text's own
// colour. The centre of the area when it holds one colour only.
QPoint solidInkPoint(QWidget& view, const QRect& area);

} // namespace qm::screenshots
