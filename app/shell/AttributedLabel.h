#pragma once

#include "app/shell/AttributedString.h"

#include <QWidget>

class QPainter;

namespace qm {

// Lays the text out in the width, line after line at its paragraph's line
// height; with tail truncation, at most the lines the height holds, the last
// ending in an ellipsis when the text goes on. Returns the height it takes.
double drawAttributedString(QPainter* painter, const QRectF& rect, const AttributedString& text,
                            const QFont& defaultFont, const QColor& defaultColor);

// A view that shows attributed text; a click released on a link opens its
// address through the hub. Main thread only.
class AttributedLabel final : public QWidget {
    Q_OBJECT

public:
    explicit AttributedLabel(QWidget* parent = nullptr);
    ~AttributedLabel() override;

    const AttributedString& attributedString() const { return m_text; }
    void setAttributedString(AttributedString text);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AttributedString m_text;
};

} // namespace qm
