#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace qm {

// An image of the bundle's resources by name: "images/<name>.svg", drawn at
// the given size in points (or the drawing's own size) for a screen of that
// pixel ratio. A missing or unreadable image is logged and comes back null.
QPixmap imageNamed(const QString& name, qreal devicePixelRatio, QSize size = {});

} // namespace qm
