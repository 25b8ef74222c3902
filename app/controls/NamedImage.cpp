/*
 * Renders a named SVG from the bundle's images directory into a transparent pixmap at the screen's
 * pixel density.
 */
#include "app/controls/NamedImage.h"

#include "app/controls/InterfaceLog.h"
#include "platform/Bundle.h"

#include <QPainter>
#include <QSvgRenderer>

namespace qm {

QPixmap imageNamed(const QString& name, qreal devicePixelRatio, QSize size)
{
    const auto path =
        platform::Bundle::resourceDirectory() / "images" / (name.toStdString() + ".svg");
    QSvgRenderer renderer(QString::fromStdString(path.string()));
    if (!renderer.isValid()) {
        interfaceLog().error("An image of the bundle could not be read.");
        return {};
    }
    // An empty size takes the drawing's default size; 24×24 points at ratio 2 gives a 48×48-pixel
    // pixmap shown as 24×24 points.
    const QSize points = size.isEmpty() ? renderer.defaultSize() : size;
    QPixmap pixmap(points * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        // The renderer draws the whole drawing into the painter's device, here the full pixmap.
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace qm
