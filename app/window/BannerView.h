#pragma once

#include "app/controls/LayerView.h"

#include <QColor>
#include <QLabel>
#include <QPointer>

namespace qm {

// A full-width bar of the detail pane with one line of text, both in colours
// the palette gives at each layer update. Main thread only.
class BannerView final : public LayerView {
    Q_OBJECT

public:
    using ColorSource = QColor (*)();

    BannerView(ColorSource fill, ColorSource text, QWidget* parent = nullptr);
    ~BannerView() override;

    QLabel* label() const { return m_label; }
    void updateLayer() override;
    QSize sizeHint() const override;

private:
    ColorSource m_fill;
    ColorSource m_text;
    QPointer<QLabel> m_label;
};

} // namespace qm
