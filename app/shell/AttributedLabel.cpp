/*
 * Lays out and paints AttributedString text with QTextLayout. drawAttributedString serves two
 * roles: with a null painter it only measures, and with a painter it draws. AttributedLabel uses
 * it to measure in heightForWidth, with truncation turned off, and to draw in paintEvent into its
 * own rect. sizeHint takes the width of the text laid out on one unwrapped line. A press is
 * accepted only when the text has a link, so that the release arrives here and can open the
 * address.
 */
#include "app/shell/AttributedLabel.h"

#include "app/controls/ControlsHub.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

double drawAttributedString(QPainter* painter, const QRectF& rect, const AttributedString& text,
                            const QFont& defaultFont, const QColor& defaultColor)
{
    const QFont font = text.font.value_or(defaultFont);
    const QColor color = text.foregroundColor.value_or(defaultColor);
    const ParagraphStyle paragraph = text.paragraphStyle.value_or(ParagraphStyle{});
    const QFontMetricsF metrics(font);
    // Zero or a negative multiple means the font's own line height, which is a multiple of 1.
    const double multiple = paragraph.lineHeightMultiple > 0 ? paragraph.lineHeightMultiple : 1.0;
    const double lineHeight = metrics.height() * multiple;
    const Qt::Alignment alignment = resolvedAlignment(text);

    QTextCharFormat format;
    format.setForeground(color);
    format.setFontUnderline(text.singleUnderline);
    QTextLayout layout(text.string, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(text.string.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    // One format range over the whole text carries the colour and the underline to every line.
    layout.setFormats({QTextLayout::FormatRange{0, static_cast<int>(text.string.size()), format}});

    // For example, a rect 50 high with 16-pixel lines gives floor(3.125) = 3 lines. The 1e-6 keeps
    // an exact fit such as 48/16 from rounding down to 2. At least one line is shown even when the
    // rect is shorter. A zero height, as when measuring, or no truncation means no limit.
    const int fittingLines =
        paragraph.truncatesTail && rect.height() > 0
            ? std::max(1, static_cast<int>(std::floor(rect.height() / lineHeight + 1e-6)))
            : std::numeric_limits<int>::max();
    // The extra height of a larger multiple is split above and below the text. For example, a
    // 16-pixel font at 1.5 gives 24-pixel lines and 4 pixels of leading.
    const double leading = (lineHeight - metrics.height()) / 2;
    int lineCount = 0;
    bool truncated = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // One line is created beyond those that fit only to learn that the text goes on. That line
        // is neither positioned nor drawn.
        if (lineCount == fittingLines) {
            truncated = true;
            break;
        }
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, lineCount * lineHeight + leading));
        ++lineCount;
    }
    layout.endLayout();
    if (!painter) {
        // Measuring only: the height is the laid-out lines times the line height.
        return lineCount * lineHeight;
    }

    painter->save();
    painter->setPen(color);
    for (int index = 0; index < lineCount; ++index) {
        const QTextLine line = layout.lineAt(index);
        const bool last = index == lineCount - 1;
        if (!(last && truncated)) {
            line.draw(painter, rect.topLeft());
            continue;
        }
        // The rest of the text on one line, cut at the tail.
        QFont lastFont = font;
        // drawText does not use the layout's format, so the underline goes on the font.
        lastFont.setUnderline(text.singleUnderline);
        painter->setFont(lastFont);
        // The last line is drawn again from where its text starts, with whitespace and newlines
        // collapsed. It is elided to the width and centred vertically in that line's slot.
        const QString rest = text.string.mid(line.textStart()).simplified();
        const QString elided = metrics.elidedText(rest, Qt::ElideRight, rect.width());
        painter->drawText(
            QRectF(rect.left(), rect.top() + index * lineHeight, rect.width(), lineHeight),
            static_cast<int>(alignment | Qt::AlignVCenter), elided);
    }
    painter->restore();
    return lineCount * lineHeight;
}

AttributedLabel::AttributedLabel(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

AttributedLabel::~AttributedLabel() = default;

void AttributedLabel::setAttributedString(AttributedString text)
{
    m_text = std::move(text);
    // The pointing hand tells that a click opens the link.
    setCursor(m_text.link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

QSize AttributedLabel::sizeHint() const
{
    // The text on one line, as the layout shapes it.
    QTextLayout layout(m_text.string, m_text.font.value_or(font()));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double natural = 0;
    if (line.isValid()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 4);
        natural = line.naturalTextWidth();
    }
    layout.endLayout();
    // The one-line width rounded up, plus one pixel, and the height that width takes.
    const int width = static_cast<int>(std::ceil(natural)) + 1;
    return QSize(width, heightForWidth(width));
}

int AttributedLabel::heightForWidth(int width) const
{
    AttributedString measured = m_text;
    // Measured without truncation, so the height is that of the whole text.
    if (measured.paragraphStyle) {
        measured.paragraphStyle->truncatesTail = false;
    }
    return static_cast<int>(std::ceil(drawAttributedString(
        nullptr, QRectF(0, 0, width, 0), measured, font(), palette().color(QPalette::WindowText))));
}

void AttributedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawAttributedString(&painter, rect(), m_text, font(), palette().color(QPalette::WindowText));
}

void AttributedLabel::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press only when there is a link lets the release come back to this widget;
    // without a link the press goes on to the parent.
    event->setAccepted(m_text.link.has_value());
}

void AttributedLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release inside the label opens the link, so dragging off the label first
    // does nothing.
    if (m_text.link && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        ControlsHub::instance().openURL(m_text.link->toStdString());
    }
}

} // namespace qm
