#pragma once

#include <QWidget>

namespace qm {

// The material behind a sidebar. It follows the appearance of the view it is
// in, so a sidebar with a dark appearance of its own shows dark material in a
// light window.
class VisualEffectView final : public QWidget {
    Q_OBJECT

public:
    explicit VisualEffectView(QWidget* parent = nullptr);
    ~VisualEffectView() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qm
