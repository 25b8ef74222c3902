/*
 * Push buttons drawn by hand from one of three colour sets. Each set holds function pointers, so
 * the colours are looked up at paint time in the current appearance. paintEvent fills a rounded
 * shape, strokes its border, adds a focus ring, then draws the title (with an optional icon) in a
 * colour picked from the fill's luminance. The five public button classes differ only in which set
 * they pass to PaletteButton.
 */
#include "app/controls/CustomButtons.h"

#include "app/controls/CustomColor.h"
#include "app/controls/SystemPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qm {
namespace {

QColor systemLightGray()
{
    return systemColor(SystemColor::lightGray);
}

QColor systemDarkGray()
{
    return systemColor(SystemColor::darkGray);
}

// White in the light appearance; in the dark one the dark palette's button
// face, under light text, as the other push buttons of the dark palette.
QColor plainFill()
{
    return systemColor(SystemColor::buttonFace);
}

QColor noBorder()
{
    return {};
}

// Fields in order: fill, pressed fill, border width, border colour, corner radius. These are
// namespace-scope objects because PaletteButton keeps a reference to its set, which must outlive
// every button.
const PushButtonColors kPlainColors{&plainFill, &systemLightGray, 1, &CustomColor::tableFooterColor,
                                    5};
const PushButtonColors kDefaultColors{&CustomColor::defaultColor, &systemLightGray, 0, &noBorder,
                                      5};
const PushButtonColors kProfileColors{&CustomColor::lightColor, &systemDarkGray, 0, &noBorder, 5};

// Titles stay legible on every fill: dark on light fills, white on the rest.
QColor titleColor(const QColor& fill)
{
    // Weighted luminance on the 0 to 1 components: white gives 1.0, while the default blue rgb(0,
    // 100, 220) gives about 0.28 + 0.06 = 0.34, so it gets a white title.
    const double luminance = 0.2126 * fill.redF() + 0.7152 * fill.greenF() + 0.0722 * fill.blueF();
    // A fill half transparent or less counts as dark whatever its hue, so its title is white.
    const bool lightFill = fill.alphaF() > 0.5 && luminance > 0.6;
    return lightFill ? systemColor(SystemColor::black, false) : QColor(255, 255, 255);
}

} // namespace

PaletteButton::PaletteButton(const PushButtonColors& colors, const QString& title, QWidget* parent)
    : QPushButton(title, parent)
    , m_colors(colors)
{
    setAttribute(Qt::WA_Hover);
}

QColor PaletteButton::currentFill() const
{
    return isDown() ? m_colors.pressedFill() : m_colors.fill();
}

QSize PaletteButton::sizeHint() const
{
    constexpr int kPadding = 16;
    constexpr int kIconSpacing = 4;
    // Text width plus 16 on each side, plus the icon and a 4-pixel gap when both exist: 60-pixel
    // text with a 16-pixel icon gives 60 + 32 + 16 + 4 = 112. The height is the font height plus
    // 10, never below 24.
    int width = fontMetrics().horizontalAdvance(text()) + 2 * kPadding;
    if (!icon().isNull()) {
        width += iconSize().width() + (text().isEmpty() ? 0 : kIconSpacing);
    }
    return QSize(width, std::max(fontMetrics().height() + 10, 24));
}

void PaletteButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.5);
    }
    // A stroke straddles its path, so insetting by half the border width keeps it wholly inside
    // the widget; a 1-pixel border insets 0.5.
    const double inset = m_colors.borderWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(frame, m_colors.cornerRadius, m_colors.cornerRadius);
    const QColor fill = currentFill();
    painter.fillPath(shape, fill);
    if (m_colors.borderWidth > 0) {
        painter.strokePath(shape, QPen(m_colors.borderColor(), m_colors.borderWidth));
    }
    // The ring is drawn 1 pixel in with width 2, so it covers the outer 2 pixels, over any border.
    if (hasFocus()) {
        QPainterPath focus;
        focus.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_colors.cornerRadius,
                             m_colors.cornerRadius);
        painter.strokePath(focus, QPen(systemColor(SystemColor::keyboardFocusIndicator), 2));
        if (m_colors.borderWidth <= 0) {
            // Without a border the ring takes the place of the fill's edge,
            // in a hue close to the default fill's: a line of the title's
            // colour inside it keeps it apart from the fill.
            QPainterPath line;
            // An inset of 2.5 puts this 1-pixel line just inside the 2-pixel ring; the radius
            // shrinks by 1.5 so the corners follow the ring's.
            line.addRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5),
                                m_colors.cornerRadius - 1.5, m_colors.cornerRadius - 1.5);
            painter.strokePath(line, QPen(titleColor(fill), 1));
        }
    }

    painter.setPen(titleColor(fill));
    painter.setFont(font());
    const QRect content = rect().adjusted(8, 0, -8, 0);
    constexpr int kIconSpacing = 4;
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const QPixmap pixmap = icon().pixmap(size, devicePixelRatioF());
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const int spacing = text().isEmpty() ? 0 : kIconSpacing;
        // Icon, gap and text are centred as one block: with the content centre at x 50, a 16-pixel
        // icon, the 4 gap and 40-pixel text start at 50 - 30 = 20.
        const int left = content.center().x() - (size.width() + spacing + textWidth) / 2;
        painter.drawPixmap(QPoint(left, content.center().y() - size.height() / 2 + 1), pixmap);
        painter.drawText(
            QRect(left + size.width() + spacing, content.top(), textWidth, content.height()),
            Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    // Only this branch passes Qt::TextShowMnemonic.
    painter.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

CustomButton::CustomButton(const QString& title, QWidget* parent)
    : PaletteButton(kPlainColors, title, parent)
{
}

CustomLargeButton::CustomLargeButton(const QString& title, QWidget* parent)
    : PaletteButton(kPlainColors, title, parent)
{
}

CustomDefaultButton::CustomDefaultButton(const QString& title, QWidget* parent)
    : PaletteButton(kDefaultColors, title, parent)
{
}

CustomDefaultLargeButton::CustomDefaultLargeButton(const QString& title, QWidget* parent)
    : PaletteButton(kDefaultColors, title, parent)
{
}

CustomProfileButton::CustomProfileButton(const QString& title, QWidget* parent)
    : PaletteButton(kProfileColors, title, parent)
{
}

} // namespace qm
