#pragma once

#include <QProxyStyle>
#include <QString>
#include <QStyleOptionTab>

namespace qm {

// A shortcut's text ("Ctrl+,") as it must read in a line of the direction:
// right to left it is kept left to right between marks, so that the bidi
// algorithm never moves its trailing punctuation to the front (",+Ctrl").
QString shortcutTextInDirection(const QString& shortcut, Qt::LayoutDirection direction);

// The application's style: Fusion, with menu shortcuts that read left to
// right in a right-to-left menu, the menu bar's chosen title highlighted
// whether or not its menu is open, check boxes and radios outlined in the
// palette's control boundary while enabled (Fusion's outline is too faint
// for 3:1), the chosen tab of a tab bar above its pages in the page's colour
// with the accent along its top and the focused tab ringed in the focus
// colour (Fusion tells neither at 3:1), and disabled text drawn once, flat
// (Fusion embosses it with the palette's light colour, which doubles it on a
// dark palette).
class InterfaceStyle final : public QProxyStyle {
    Q_OBJECT

public:
    InterfaceStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    // Over Fusion's tab: the chosen tab's colour and mark, the focus ring.
    static void drawTabStates(const QStyleOptionTab& tab, QPainter& painter);
};

} // namespace qm
