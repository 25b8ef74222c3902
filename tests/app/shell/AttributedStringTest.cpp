/*
 * Tests the attributed-string helpers. It covers the message, formatted, button and hyperlink
 * constructors and the paragraph styles they attach. It checks how a natural alignment resolves
 * against the text's writing direction. It also checks the heights drawAttributedString returns
 * when a tail-truncating style limits the lines. Every string is built through the helpers, and
 * the checks read fields or returned heights.
 */
#include "app/shell/AttributedString.h"

#include "app/controls/CustomColor.h"
#include "app/shell/AttributedLabel.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

using qm::ParagraphStyle;
using qm::TextAlignment;

TEST(AttributedStringTest, MessageAndFormattedTextCarryTheirParagraphStyles)
{
    // The number passed in becomes the style's first field unchanged: 1.2 here, 1.5 for the
    // formatted text below. Messages are centred, formatted text takes the natural alignment, and
    // both set the third field.
    const auto message = qm::messageAttributedString(QStringLiteral("Blocking is Off"), 1.2);
    ASSERT_TRUE(message.paragraphStyle);
    EXPECT_EQ(*message.paragraphStyle, (ParagraphStyle{1.2, TextAlignment::center, true}));
    EXPECT_EQ(message.string, QStringLiteral("Blocking is Off"));
    const auto formatted = qm::formattedAttributedString(QStringLiteral("Block Ads"), 1.5);
    ASSERT_TRUE(formatted.paragraphStyle);
    EXPECT_EQ(*formatted.paragraphStyle, (ParagraphStyle{1.5, TextAlignment::natural, true}));
    // Formatted text carries only a paragraph style, with no foreground colour of its own.
    EXPECT_FALSE(formatted.foregroundColor);
}

TEST(AttributedStringTest, NaturalAlignmentFollowsTheWritingDirection)
{
    // Natural alignment resolves to left for left-to-right text and to right for right-to-left
    // text. A centred message stays centred whatever the direction. A string built with no
    // paragraph style resolves to left.
    const struct {
        qm::AttributedString text;
        Qt::Alignment expected;
    } cases[] = {
        {qm::formattedAttributedString(QStringLiteral("Block Ads"), 1), Qt::AlignLeft},
        {qm::formattedAttributedString(QStringLiteral("حظر الإعلانات"), 1), Qt::AlignRight},
        {qm::messageAttributedString(QStringLiteral("حظر الإعلانات"), 1), Qt::AlignHCenter},
        {qm::AttributedString{QStringLiteral("plain"), {}, {}, {}, {}, false}, Qt::AlignLeft},
    };
    for (const auto& c : cases) {
        // The streamed string names the failing case in the test output.
        EXPECT_EQ(qm::resolvedAlignment(c.text), c.expected) << c.text.string.toStdString();
    }
}

TEST(AttributedStringTest, ButtonTitlesTakeTheWhiteOfTheAppearance)
{
    // The colour and font given at creation are stored as given, and the paragraph style is a
    // default style rather than none.
    const auto title = qm::createButtonAttributedString(QStringLiteral("Export"), QColor(1, 2, 3),
                                                        QFont(QStringLiteral("DejaVu Sans"), 11));
    EXPECT_EQ(title.foregroundColor, QColor(1, 2, 3));
    EXPECT_EQ(title.paragraphStyle, ParagraphStyle{});
    ASSERT_TRUE(title.font);
    EXPECT_EQ(title.font->pointSize(), 11);
    // buttonAttributedTitle swaps only the foreground for the white of the appearance current at
    // the call, so the ScopedAppearance must be in place first; the font and string carry over.
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        const auto white = qm::buttonAttributedTitle(title);
        EXPECT_EQ(white.foregroundColor, qm::CustomColor::currentWhiteColor()) << dark;
        EXPECT_EQ(white.font, title.font);
        EXPECT_EQ(white.string, title.string);
    }
}

TEST(AttributedStringTest, HyperlinksAreBlueUnderlinedLinksToTheAbsoluteAddress)
{
    // The space in the URL is percent-encoded in the stored link, so "a b" becomes "a%20b".
    const auto link = qm::hyperlinkFromString(QStringLiteral("Contact Us"),
                                              QUrl(QStringLiteral("https://example.com/a b")));
    EXPECT_EQ(link.link, QStringLiteral("https://example.com/a%20b"));
    EXPECT_EQ(link.foregroundColor, QColor(0, 0, 255));
    EXPECT_TRUE(link.singleUnderline);
}

TEST(AttributedStringTest, TailTruncationKeepsTheLinesThatFit)
{
    const QFont font = QApplication::font();
    // Every expected height is a multiple of this line height. With a 17-pixel line, for example,
    // the narrow box is 34 pixels tall and the truncated call returns 34.
    const double line = QFontMetricsF(font).height();
    const QString text = QStringLiteral("one two three four five six seven eight nine ten");
    auto truncated = qm::messageAttributedString(text, 1.0);
    auto whole = truncated;
    whole.paragraphStyle->truncatesTail = false;
    // At 60 pixels wide the ten words wrap past two lines. The truncating style stops at the box's
    // height, while the copy with truncation off reports its full, taller height.
    const QRectF narrow(0, 0, 60, line * 2);
    EXPECT_DOUBLE_EQ(qm::drawAttributedString(nullptr, narrow, truncated, font, Qt::black),
                     line * 2);
    EXPECT_GT(qm::drawAttributedString(nullptr, narrow, whole, font, Qt::black), line * 2);
    // A zero-height box sets no limit, so the single word with a 2.0 multiplier returns twice the
    // line height.
    auto spaced = qm::messageAttributedString(QStringLiteral("one"), 2.0);
    EXPECT_DOUBLE_EQ(
        qm::drawAttributedString(nullptr, QRectF(0, 0, 200, 0), spaced, font, Qt::black), line * 2);
}

} // namespace
