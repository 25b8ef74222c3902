#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace qm {

// The shadow a layer casts: colour (its alpha the shadow's opacity), offset in
// widget coordinates (y grows down) and blur radius.
struct LayerShadow {
    QColor color;
    QPointF offset;
    double radius = 0;
};

// Paints the shadow the shape casts, beneath where the shape itself is then
// painted: the shape filled with the colour, moved by the offset and blurred
// by a Gaussian of the radius.
void paintLayerShadow(QPainter& painter, const QPainterPath& shape, const LayerShadow& shadow);

} // namespace qm
