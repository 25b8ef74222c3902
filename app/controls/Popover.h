#pragma once

#include <QRect>
#include <QWidget>

namespace qm {

// A popover: a window of its own that shows a content view beside a place in
// another view and closes when the user clicks elsewhere. Main thread only.
class Popover : public QWidget {
    Q_OBJECT

public:
    explicit Popover(QWidget* parent = nullptr);
    ~Popover() override;

    // Takes the content view (the popover owns it) and sizes itself to it.
    void setContentView(QWidget* contentView);
    QWidget* contentView() const { return m_contentView; }

    // Shows the popover at the preferred edge of the rectangle (in the view's
    // coordinates), kept on the view's screen, its first control that Tab
    // reaches taking the key focus.
    void showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_contentView = nullptr;
};

} // namespace qm
