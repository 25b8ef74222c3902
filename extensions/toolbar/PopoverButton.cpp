/*
 * Gives the popover's plain button its colours: fill and pressed fill follow the application's
 * dark or light appearance, and the border uses the system separator colour.
 */
#include "extensions/toolbar/PopoverButton.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/SystemPalette.h"

namespace qm {
namespace {

QColor buttonFill()
{
    return systemPalette(ApplicationAppearance::instance().isDark()).color(QPalette::Button);
}

QColor pressedFill()
{
    return systemColor(ApplicationAppearance::instance().isDark() ? SystemColor::darkGray
                                                                  : SystemColor::lightGray);
}

QColor border()
{
    return systemColor(SystemColor::separator);
}

// The colours are handed over as functions rather than values, so each call reads the appearance
// current at that moment.
const PushButtonColors kPopoverButtonColors{&buttonFill, &pressedFill, 1, &border, 5};

} // namespace

PopoverButton::PopoverButton(const QString& title, QWidget* parent)
    : PaletteButton(kPopoverButtonColors, title, parent)
{
}

} // namespace qm
