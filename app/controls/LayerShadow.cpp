/*
 * Paints a soft shadow by filling the shape into an offscreen premultiplied image, then blurring
 * it with two one-dimensional Gaussian passes, rows then columns, which together make a
 * two-dimensional Gaussian. The image covers the shape's bounds moved by the offset, plus a margin
 * wide enough for the blur's tail. It is scaled by the device pixel ratio so that the shadow keeps
 * its resolution on dense screens.
 */
#include "app/controls/LayerShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace qm {
namespace {

// The kernel reaches ceil(3σ) on each side, at least 1, and its weights are divided by their sum
// so that they total 1 and the blur keeps the overall opacity; σ = 1 gives a reach of 3 and 7
// weights.
std::vector<float> gaussianKernel(double sigma)
{
    const int reach = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
    float sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        const float weight = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
        kernel[static_cast<std::size_t>(i + reach)] = weight;
        sum += weight;
    }
    for (auto& weight : kernel) {
        weight /= sum;
    }
    return kernel;
}

// One pass of a separable blur over premultiplied pixels, along rows
// (horizontal) or columns; pixels beyond the edge count as transparent.
QImage blurPass(const QImage& source, const std::vector<float>& kernel, bool horizontal)
{
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    // The kernel's length is always odd, 2 × reach + 1, so halving it gives back the reach.
    const int reach = static_cast<int>(kernel.size() / 2);
    const int width = source.width();
    const int height = source.height();
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            float channels[4] = {0, 0, 0, 0};
            for (int k = -reach; k <= reach; ++k) {
                const int sx = horizontal ? x + k : x;
                const int sy = horizontal ? y : y + k;
                if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
                    continue;
                }
                const QRgb pixel = reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
                const float weight = kernel[static_cast<std::size_t>(k + reach)];
                channels[0] += weight * static_cast<float>(qRed(pixel));
                channels[1] += weight * static_cast<float>(qGreen(pixel));
                channels[2] += weight * static_cast<float>(qBlue(pixel));
                channels[3] += weight * static_cast<float>(qAlpha(pixel));
            }
            const auto channel = [](float value) {
                // Sums are rounded to the nearest integer and clamped into 0..255 before being
                // packed back into a pixel.
                return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
            };
            out[x] = qRgba(channel(channels[0]), channel(channels[1]), channel(channels[2]),
                           channel(channels[3]));
        }
    }
    return result;
}

} // namespace

void paintLayerShadow(QPainter& painter, const QPainterPath& shape, const LayerShadow& shadow)
{
    // A fully transparent colour or an empty shape leaves nothing to paint.
    if (shadow.color.alpha() == 0 || shape.isEmpty()) {
        return;
    }
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The margin lies past the blur's reach; a radius of 4 gives a margin of 13 points, beyond the
    // kernel's 12.
    const double margin = std::ceil(3 * shadow.radius) + 1;
    const QRectF area =
        shape.boundingRect().translated(shadow.offset).adjusted(-margin, -margin, margin, margin);
    QImage image((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter shadowPainter(&image);
        shadowPainter.setRenderHint(QPainter::Antialiasing);
        shadowPainter.scale(ratio, ratio);
        // Subtracting the area's origin and adding the offset lands the shape, moved by the
        // offset, inside the margin of the image.
        shadowPainter.translate(-area.topLeft() + shadow.offset);
        shadowPainter.fillPath(shape, shadow.color);
    }
    if (shadow.radius > 0) {
        // The image is in device pixels, so the radius is scaled too: a radius of 4 at ratio 2
        // blurs with σ 8.
        const auto kernel = gaussianKernel(shadow.radius * ratio);
        image = blurPass(blurPass(image, kernel, true), kernel, false);
    }
    // With the ratio set, drawImage draws the image at its size in points, starting at the area's
    // top-left.
    image.setDevicePixelRatio(ratio);
    painter.drawImage(area.topLeft(), image);
}

} // namespace qm
