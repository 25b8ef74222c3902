#pragma once

#include <QObject>

namespace qm {

// Tells when any window of the application enters or leaves full screen, as
// its state changes. Main thread only.
class FullScreenObserver final : public QObject {
    Q_OBJECT

public:
    explicit FullScreenObserver(QObject* parent = nullptr);
    ~FullScreenObserver() override;

signals:
    void willEnterFullScreen();
    void willExitFullScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace qm
