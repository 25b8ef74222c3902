#pragma once

#include <QTimer>
#include <QWidget>

namespace qm {

// The spinning indicator of a task of unknown length: spokes that turn
// while it animates. Main thread only.
class ProgressIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit ProgressIndicator(QWidget* parent = nullptr);
    ~ProgressIndicator() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_animating = false;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace qm
