/*
 * A proxy style over Fusion that adjusts a few drawings. It keeps right-to-left shortcuts in
 * reading order, marks selected and focused tabs, highlights a selected menu bar title, and
 * outlines enabled check boxes and radio buttons. shortcutTextInDirection is the text step that
 * the menu item drawing uses.
 */
#include "app/controls/InterfaceStyle.h"

#include "app/controls/CustomColor.h"
#include "app/controls/SystemPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QStyleOptionTab>
#include <QTabBar>

namespace qm {
namespace {

constexpr QChar kLeftToRightMark(0x200E);
constexpr int kTabMarkWidth = 3;
constexpr int kTabRingWidth = 2;

} // namespace

QString shortcutTextInDirection(const QString& shortcut, Qt::LayoutDirection direction)
{
    // Left-to-right or empty text is returned unchanged; nothing is wrapped.
    if (direction != Qt::RightToLeft || shortcut.isEmpty()) {
        return shortcut;
    }
    // The marks on both sides keep a shortcut such as "Ctrl+S" in left-to-right order inside
    // right-to-left text.
    return kLeftToRightMark + shortcut + kLeftToRightMark;
}

InterfaceStyle::InterfaceStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int InterfaceStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const
{
    if (hint == SH_EtchDisabledText) {
        // A value of 0 turns off the embossed second copy of disabled text.
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void InterfaceStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        tab && element == CE_TabBarTabShape) {
        QProxyStyle::drawControl(element, option, painter, widget);
        // The state marks go on top of Fusion's tab shape.
        drawTabStates(*tab, *painter);
        return;
    }
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuBarItem && item && (item->state & State_Selected)) {
        // Fusion highlights a title only while its menu is open; one chosen
        // by the keyboard (or the pointer) with its menu closed is drawn so too.
        QStyleOptionMenuItem shown(*item);
        shown.state |= State_Sunken;
        QProxyStyle::drawControl(element, &shown, painter, widget);
        return;
    }
    // A tab character separates a menu item's label from its shortcut; -1 means there is no
    // shortcut.
    const int tab = item ? item->text.indexOf(QLatin1Char('\t')) : -1;
    if (element != CE_MenuItem || tab < 0 || item->direction != Qt::RightToLeft) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionMenuItem shown(*item);
    // For "Save\tCtrl+S", tab is 4. The label keeps "Save\t", and only the shortcut is wrapped in
    // the marks.
    shown.text = item->text.left(tab + 1) +
                 shortcutTextInDirection(item->text.mid(tab + 1), item->direction);
    QProxyStyle::drawControl(element, &shown, painter, widget);
}

void InterfaceStyle::drawTabStates(const QStyleOptionTab& tab, QPainter& painter)
{
    // save and restore keep the pen, brush and hint changes from leaking into later drawing with
    // the same painter.
    painter.save();
    const bool abovePage =
        tab.shape == QTabBar::RoundedNorth || tab.shape == QTabBar::TriangularNorth;
    if ((tab.state & State_Selected) && abovePage) {
        // Inside Fusion's outline, open toward the page below.
        const QRect inside = tab.rect.adjusted(1, 1, -1, 0);
        painter.fillRect(inside, CustomColor::backgroundColor());
        // Shrinks the rectangle to its top kTabMarkWidth pixels. For an inside height of 20, the
        // bottom moves up 17, leaving a 3-pixel accent bar.
        painter.fillRect(inside.adjusted(0, 0, 0, kTabMarkWidth - inside.height()),
                         systemColor(SystemColor::controlAccent));
    }
    if (tab.state & State_HasFocus) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(
            QPen(systemColor(SystemColor::keyboardFocusIndicator), kTabRingWidth, Qt::SolidLine));
        // An inset of 2 with a centred 2-wide pen puts the ring 1 to 3 pixels inside the tab.
        const double inset = 1 + kTabRingWidth / 2.0;
        painter.drawRoundedRect(QRectF(tab.rect).adjusted(inset, inset, -inset, -inset), 3, 3);
    }
    painter.restore();
}

void InterfaceStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const
{
    if (element == PE_FrameFocusRect && qobject_cast<const QTabBar*>(widget)) {
        // The tab draws its own ring (drawTabStates).
        return;
    }
    // Fusion draws first; the outline below is added on top.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    const bool focusOutline =
        (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    // The outline is skipped for other elements, for disabled indicators and while the keyboard
    // focus outline shows.
    if (!indicator || !(option->state & State_Enabled) || focusOutline) {
        return;
    }
    // Over Fusion's own outline, on the same line.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    // The dark variant is chosen when the option's window colour has lightness below the midpoint
    // of 128.
    const bool dark = option->palette.color(QPalette::Window).lightness() < 128;
    painter->setPen(QPen(systemColor(SystemColor::controlBoundary, dark)));
    if (element == PE_IndicatorCheckBox) {
        // The half-pixel shift puts the 1-wide pen on whole pixels, and the rectangle is shrunk by
        // 1 to stay inside.
        painter->translate(0.5, 0.5);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    } else {
        const QRect box = option->rect;
        const QPointF centre = box.center() + QPoint(1, 1);
        // Even widths are rounded up to odd ones: both 12 and 13 give a radius of 5.5.
        const qreal radius = (box.width() + (box.width() + 1) % 2) / 2.0 - 1;
        QPainterPath circle;
        circle.addEllipse(centre, radius, radius);
        painter->drawPath(circle);
    }
    painter->restore();
}

} // namespace qm
