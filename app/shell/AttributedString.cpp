/*
 * Builds AttributedString values for the label and buttons. One helper sets a paragraph style, and
 * the factories fill in colour, font, underline or link. resolvedAlignment turns a paragraph's
 * TextAlignment into Qt alignment flags; the natural case depends on the text's direction.
 */
#include "app/shell/AttributedString.h"

#include "app/controls/CustomColor.h"

namespace qm {
namespace {

AttributedString withParagraph(const QString& text, double lineHeightMultiple,
                               TextAlignment alignment, bool truncatesTail)
{
    AttributedString result;
    result.string = text;
    // The aggregate's order is lineHeightMultiple, alignment, truncatesTail.
    result.paragraphStyle = ParagraphStyle{lineHeightMultiple, alignment, truncatesTail};
    return result;
}

} // namespace

AttributedString messageAttributedString(const QString& text, double lineHeightMultiple)
{
    return withParagraph(text, lineHeightMultiple, TextAlignment::center, true);
}

AttributedString formattedAttributedString(const QString& text, double lineHeightMultiple)
{
    return withParagraph(text, lineHeightMultiple, TextAlignment::natural, true);
}

AttributedString buttonAttributedTitle(const AttributedString& title)
{
    AttributedString result = title;
    // Everything but the colour is kept from the title, including its font and paragraph.
    result.foregroundColor = CustomColor::currentWhiteColor();
    return result;
}

AttributedString createButtonAttributedString(const QString& text, const QColor& color,
                                              const QFont& font)
{
    AttributedString result;
    result.string = text;
    result.foregroundColor = color;
    result.paragraphStyle = ParagraphStyle{};
    result.font = font;
    return result;
}

AttributedString hyperlinkFromString(const QString& text, const QUrl& url)
{
    AttributedString result;
    result.string = text;
    // The label later opens this percent-encoded string.
    result.link = url.toString(QUrl::FullyEncoded);
    result.foregroundColor = QColor(0, 0, 255);
    result.singleUnderline = true;
    return result;
}

Qt::Alignment resolvedAlignment(const AttributedString& text)
{
    const TextAlignment alignment =
        text.paragraphStyle ? text.paragraphStyle->alignment : TextAlignment::natural;
    switch (alignment) {
    case TextAlignment::left:
        return Qt::AlignLeft;
    case TextAlignment::right:
        return Qt::AlignRight;
    case TextAlignment::center:
        return Qt::AlignHCenter;
    case TextAlignment::natural:
        break;
    }
    // Natural alignment follows the text: Arabic text gives AlignRight and Latin text gives
    // AlignLeft. A missing paragraph style also counts as natural.
    return text.string.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
}

} // namespace qm
