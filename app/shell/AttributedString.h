#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QUrl>
#include <optional>

namespace qm {

// How the lines of a paragraph sit: natural follows the writing direction of
// the text (left for left-to-right text, right for right-to-left text).
enum class TextAlignment { natural, left, right, center };

struct ParagraphStyle {
    // A multiple of the font's line height; 0 keeps the font's own.
    double lineHeightMultiple = 0;
    TextAlignment alignment = TextAlignment::natural;
    // The last line that fits ends in an ellipsis when the text goes on.
    bool truncatesTail = false;

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// Text with attributes that each cover the whole text.
struct AttributedString {
    QString string;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<QColor> foregroundColor;
    std::optional<QFont> font;
    // The address of a link (its absolute form).
    std::optional<QString> link;
    bool singleUnderline = false;
};

// The text centred, its lines at the multiple and truncated at the tail.
AttributedString messageAttributedString(const QString& text, double lineHeightMultiple);
// The same with natural alignment.
AttributedString formattedAttributedString(const QString& text, double lineHeightMultiple);
// A copy of the title in the palette's currentWhiteColor.
AttributedString buttonAttributedTitle(const AttributedString& title);
// The text in the colour and the font, with a default paragraph style.
AttributedString createButtonAttributedString(const QString& text, const QColor& color,
                                              const QFont& font);
// The text as a blue, underlined link to the address.
AttributedString hyperlinkFromString(const QString& text, const QUrl& url);

// The horizontal alignment the text is drawn with.
Qt::Alignment resolvedAlignment(const AttributedString& text);

} // namespace qm
