/*
 * Keeps named probes in the order they are added and writes them later as tab-separated lines in
 * device pixels of the root's picture.
 */
#include "tools/screenshots/ProbeRecorder.h"

#include <cmath>

namespace qm::screenshots {

void ProbeRecorder::add(const QString& name, QWidget* widget, std::function<QPoint()> point)
{
    m_probes.push_back({name, widget, std::move(point)});
}

QString ProbeRecorder::table(QWidget& root, double devicePixelRatio) const
{
    QString lines;
    for (const auto& probe : m_probes) {
        // The QPointer is null once its widget is gone; that probe is left out.
        if (!probe.widget) {
            continue;
        }
        // Point (10, 7) at a ratio of 2 is written as 20 and 14.
        const QPoint point = probe.widget->mapTo(&root, probe.point());
        lines += QStringLiteral("%1\t%2\t%3\n")
                     .arg(probe.name)
                     .arg(std::lround(point.x() * devicePixelRatio))
                     .arg(std::lround(point.y() * devicePixelRatio));
    }
    return lines;
}

} // namespace qm::screenshots
