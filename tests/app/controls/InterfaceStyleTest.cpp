/*
 * Tests two parts of the application's style: the text of a keyboard shortcut shown in a
 * right-to-left line, and how the installed style draws a selected menu bar title and disabled
 * text in both appearances. Shortcut order is checked by laying the text out with Qt's text layout
 * and comparing the x of characters, rather than by comparing strings.
 */
#include "app/controls/InterfaceStyle.h"

#include "app/controls/ApplicationAppearance.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Where each character of the text is drawn, laid out in a line of the
// direction: the x of the character at the index.
class LaidOutLine {
public:
    LaidOutLine(const QString& text, Qt::LayoutDirection direction)
        : m_layout(text)
    {
        QTextOption option;
        option.setTextDirection(direction);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        m_line = m_layout.createLine();
        m_line.setLineWidth(1000);
        m_layout.endLayout();
    }

    // The x of the cursor position just before the character at the index.
    double x(int index) const { return m_line.cursorToX(index); }

private:
    QTextLayout m_layout;
    QTextLine m_line;
};

TEST(InterfaceStyleTest, AShortcutReadsLeftToRightInARightToLeftLine)
{
    const QString shortcut = QStringLiteral("Ctrl+,");
    // The right-to-left form may add characters, so positions are found by search rather than by a
    // fixed index.
    const QString shown = qm::shortcutTextInDirection(shortcut, Qt::RightToLeft);
    const int control = shown.indexOf(QLatin1Char('C'));
    const int comma = shown.indexOf(QLatin1Char(','));
    const LaidOutLine line(shown, Qt::RightToLeft);
    // The comma comes after "Ctrl+", to its right, not before it (",+Ctrl").
    EXPECT_LT(line.x(control), line.x(comma)) << shown.toStdString();
    EXPECT_EQ(qm::shortcutTextInDirection(shortcut, Qt::LeftToRight), shortcut);
}

TEST(InterfaceStyleTest, WithoutTheMarksTheCommaWouldComeFirst)
{
    // What the marks mend: the bare text in a right-to-left line.
    const LaidOutLine line(QStringLiteral("Ctrl+,"), Qt::RightToLeft);
    // Index 0 is C and index 5 is the comma; a larger x for C means the comma is drawn to its
    // left.
    EXPECT_GT(line.x(0), line.x(5));
}

// The title must be drawn in the highlight colour when it is selected, whether its menu is closed
// or open (Sunken); a tolerance of 24 allows for blending.
TEST(InterfaceStyleTest, AChosenMenuBarTitleIsHighlightedWithItsMenuClosed)
{
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        QMenuBar bar;
        QStyleOptionMenuItem option;
        option.initFrom(&bar);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.text = QStringLiteral("File");
        option.rect = QRect(0, 0, 60, 24);
        option.palette = QApplication::palette();
        for (const bool open : {false, true}) {
            option.state = QStyle::State_Enabled | QStyle::State_Selected;
            if (open) {
                option.state |= QStyle::State_Sunken;
            }
            QImage image(60, 24, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            QApplication::style()->drawControl(QStyle::CE_MenuBarItem, &option, &painter, &bar);
            painter.end();
            EXPECT_TRUE(qmtest::areaHasColor(
                image, QRect(0, 0, 60, 24), QApplication::palette().color(QPalette::Highlight), 24))
                << (dark ? "dark" : "light") << (open ? " open" : " closed");
        }
    }
}

// Zero means disabled text is drawn without an etched second copy; the cast also shows that the
// installed style is InterfaceStyle.
TEST(InterfaceStyleTest, TheApplicationsStyleDrawsDisabledTextOnceInBothAppearances)
{
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        auto* style = qobject_cast<qm::InterfaceStyle*>(QApplication::style());
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->styleHint(QStyle::SH_EtchDisabledText), 0);
    }
}

} // namespace
