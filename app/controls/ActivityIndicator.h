#pragma once

#include <QTimer>
#include <QWidget>

namespace qm {

// The spinning progress indicator of the platform: twelve spokes that fade
// round while it animates (they turn only while control animations are on),
// dimmed while stopped. Main thread only.
class ActivityIndicator final : public QWidget {
    Q_OBJECT

public:
    // `side`: the square's side in points.
    explicit ActivityIndicator(int side, QWidget* parent = nullptr);
    ~ActivityIndicator() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_side;
    bool m_animating = false;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace qm
