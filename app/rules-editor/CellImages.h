#pragma once

#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace qm {

// The images of a table's cells by name, each drawn once per pixel ratio at
// one size, so that painting a row reads no file. Main thread only.
class CellImages {
public:
    explicit CellImages(QSize size);

    // A null pixmap for an image the bundle lacks (logged once).
    QPixmap image(const QString& name, qreal devicePixelRatio) const;
    QSize size() const { return m_size; }

private:
    QSize m_size;
    mutable QHash<QString, QPixmap> m_images;
};

} // namespace qm
