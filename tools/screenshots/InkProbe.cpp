/*
 * Grabs an area of a widget, counts the pixels of each colour, takes the most common colour as the
 * background and the colour farthest from it as the ink, then scans device-pixel blocks for one
 * filled with ink and maps it back to the widget's logical coordinates.
 */
#include "tools/screenshots/InkProbe.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <map>

namespace qm::screenshots {
namespace {

// Each channel may differ by this much: (12,19,30) and (10,20,30) count as the same, their
// distance being 3.
constexpr int kTolerance = 2;

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

bool same(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

} // namespace

QPoint solidInkPoint(QWidget& view, const QRect& area)
{
    const QPixmap pixmap = view.grab(area);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    // Rounded, so a ratio of 1.5 gives blocks of 2 by 2 device pixels; never below 1.
    const int ratio = std::max(1, static_cast<int>(std::lround(pixmap.devicePixelRatio())));

    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    if (counts.size() < 2) {
        return area.center();
    }
    // On a tie the colour first in the map's order, the lowest QRgb, stays the background, since
    // only a larger count replaces it.
    QRgb background = counts.begin()->first;
    for (const auto& [colour, count] : counts) {
        if (count > counts[background]) {
            background = colour;
        }
    }
    QRgb ink = background;
    for (const auto& [colour, count] : counts) {
        if (distance(colour, background) > distance(ink, background)) {
            ink = colour;
        }
    }
    // A point whose every device pixel is the ink.
    for (int y = 0; y + ratio <= image.height(); y += ratio) {
        for (int x = 0; x + ratio <= image.width(); x += ratio) {
            bool solid = true;
            for (int dy = 0; dy < ratio && solid; ++dy) {
                for (int dx = 0; dx < ratio && solid; ++dx) {
                    solid = same(image.pixel(x + dx, y + dy), ink);
                }
            }
            if (solid) {
                return area.topLeft() + QPoint(x / ratio, y / ratio);
            }
        }
    }
    // No block is all ink, as with text too thin to fill one.
    return area.center();
}

} // namespace qm::screenshots
