#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace qm::screenshots {

// Named points of a picture that a test samples: each a point of a widget,
// found once the screen is laid out.
class ProbeRecorder {
public:
    // The point in the widget's coordinates, asked for after layout.
    void add(const QString& name, QWidget* widget, std::function<QPoint()> point);

    // "name<TAB>x<TAB>y" lines, in device pixels of the picture of root.
    QString table(QWidget& root, double devicePixelRatio) const;

private:
    struct Probe {
        QString name;
        QPointer<QWidget> widget;
        std::function<QPoint()> point;
    };
    std::vector<Probe> m_probes;
};

} // namespace qm::screenshots
