#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QRectF>

namespace qm {

// The switch's timing: a cubic Bézier with the control points (0.25, 1.5) and
// (0.5, 1.0), which overshoots and settles.
QEasingCurve switchTimingCurve();

// A colour on its way from one to the other at the progress, clamped to the
// two (the timing curve overshoots), blended through premultiplied
// components so that a fill fading in from clear takes no grey on its way.
QColor blendedColor(const QColor& from, const QColor& to, double progress);

// A frame on its way at the progress, overshooting with it.
QRectF interpolatedRect(const QRectF& from, const QRectF& to, double progress);

} // namespace qm
