#include "app/controls/InterfaceStyle.h"

#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace qm {
namespace {

constexpr QChar kLeftToRightMark(0x200E);

} // namespace

QString shortcutTextInDirection(const QString& shortcut, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft || shortcut.isEmpty()) {
        return shortcut;
    }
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
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void InterfaceStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const int tab = item ? item->text.indexOf(QLatin1Char('\t')) : -1;
    if (element != CE_MenuItem || tab < 0 || item->direction != Qt::RightToLeft) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionMenuItem shown(*item);
    shown.text = item->text.left(tab + 1) +
                 shortcutTextInDirection(item->text.mid(tab + 1), item->direction);
    QProxyStyle::drawControl(element, &shown, painter, widget);
}

} // namespace qm
