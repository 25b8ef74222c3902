#pragma once

#include <QTimer>
#include <QWidget>

namespace qm {

// The small spinning progress indicator of the platform: twelve spokes that
// fade round while it animates. Main thread only.
class ActivityIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit ActivityIndicator(QWidget* parent = nullptr);
    ~ActivityIndicator() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace qm
