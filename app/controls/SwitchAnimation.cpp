/*
 * Timing and interpolation helpers for the switch animation: an overshooting easing curve, a
 * colour blend clamped to its ends, and a rectangle interpolation that is not clamped.
 */
#include "app/controls/SwitchAnimation.h"

#include <algorithm>
#include <array>

namespace qm {

QEasingCurve switchTimingCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // One segment runs from (0, 0) to (1, 1). The first control point's y of 1.5 pushes the
    // curve's output above 1 before it settles at 1.
    curve.addCubicBezierSegment(QPointF(0.25, 1.5), QPointF(0.5, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QColor blendedColor(const QColor& from, const QColor& to, double progress)
{
    // The curve's output can go past 1, and a colour beyond its target has no meaning, so the
    // progress is clamped.
    const double t = std::clamp(progress, 0.0, 1.0);
    const auto premultiplied = [](const QColor& color) {
        const double alpha = color.alphaF();
        return std::array<double, 4>{color.redF() * alpha, color.greenF() * alpha,
                                     color.blueF() * alpha, alpha};
    };
    const auto a = premultiplied(from);
    const auto b = premultiplied(to);
    std::array<double, 4> mixed{};
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        // Worked example: from clear black (0,0,0,0) to opaque red at t 0.5, the mix is
        // (0.5,0,0,0.5), which unpremultiplies to red at half alpha. A straight blend of the
        // components would give a darker red.
        mixed[i] = a[i] + (b[i] - a[i]) * t;
    }
    // When both colours are fully clear, there is nothing to divide by, so it returns transparent.
    if (mixed[3] <= 0) {
        return QColor(0, 0, 0, 0);
    }
    return QColor::fromRgbF(static_cast<float>(mixed[0] / mixed[3]),
                            static_cast<float>(mixed[1] / mixed[3]),
                            static_cast<float>(mixed[2] / mixed[3]), static_cast<float>(mixed[3]));
}

QRectF interpolatedRect(const QRectF& from, const QRectF& to, double progress)
{
    // The progress is not clamped, so when the curve overshoots, the frame moves past its target
    // and comes back.
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return QRectF(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                  mix(from.height(), to.height()));
}

} // namespace qm
