/*
 * Caches cell pixmaps by name and pixel ratio at one fixed size, so each image is loaded only
 * once.
 */
#include "app/rules-editor/CellImages.h"

#include "app/controls/NamedImage.h"

namespace qm {

CellImages::CellImages(QSize size)
    : m_size(size)
{
}

QPixmap CellImages::image(const QString& name, qreal devicePixelRatio) const
{
    // For example "active" at ratio 2 is stored under the key "active@2", so each screen density
    // gets its own pixmap.
    const QString key = name + QLatin1Char('@') + QString::number(devicePixelRatio);
    auto found = m_images.constFind(key);
    if (found == m_images.constEnd()) {
        found = m_images.insert(key, imageNamed(name, devicePixelRatio, m_size));
    }
    return *found;
}

} // namespace qm
