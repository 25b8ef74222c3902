#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace qm {

// A view drawn as a layer: a fill, a border and a corner radius that
// updateLayer() sets. updateLayer() runs before the view is first shown, on
// every change of the application's appearance and when the view is enabled
// or disabled. Main thread only.
class LayerView : public QWidget {
    Q_OBJECT

public:
    struct Layer {
        QColor backgroundColor = QColor(0, 0, 0, 0);
        double borderWidth = 0;
        QColor borderColor;
        double cornerRadius = 0;
    };

    explicit LayerView(QWidget* parent = nullptr);
    ~LayerView() override;

    const Layer& layer() const { return m_layer; }
    void setLayerBackgroundColor(const QColor& color);
    void setLayerBorder(double width, const QColor& color);
    void setLayerCornerRadius(double radius);

    virtual void updateLayer();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // The shape of the focus ring drawn while the view has the focus; none
    // draws no ring.
    virtual QPainterPath focusRingMask() const { return {}; }

private:
    Layer m_layer;
};

} // namespace qm
