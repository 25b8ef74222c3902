/*
 * Maps two flags to a focus policy: NoFocus, else StrongFocus when Tab may reach the control,
 * ClickFocus when it may not.
 */
#include "app/controls/KeyboardFocus.h"

namespace qm {

Qt::FocusPolicy focusPolicyFor(bool acceptsFirstResponder, bool canBecomeKeyView)
{
    if (!acceptsFirstResponder) {
        return Qt::NoFocus;
    }
    return canBecomeKeyView ? Qt::StrongFocus : Qt::ClickFocus;
}

} // namespace qm
