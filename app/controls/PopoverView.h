#pragma once

#include <QWidget>

namespace qm {

// Fills the area behind a popover's content with the palette's background in
// the light appearance; in any other it draws nothing, so the popover's own
// material shows.
class PopoverBackgroundView final : public QWidget {
    Q_OBJECT

public:
    explicit PopoverBackgroundView(QWidget* window);
    ~PopoverBackgroundView() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitWindow();
};

// The content view of a popover. The first time it is shown in a window it
// puts one background view behind everything in that window; a view without
// a window of its own adds nothing.
class PopoverView : public QWidget {
    Q_OBJECT

public:
    explicit PopoverView(QWidget* parent = nullptr);
    ~PopoverView() override;

protected:
    bool event(QEvent* event) override;

private:
    void viewDidMoveToWindow();
};

} // namespace qm
