#pragma once

#include <Qt>

namespace qm {

// How a drawn control joins keyboard focus: whether it takes the focus at all
// (a click or the keyboard) and whether Tab navigation reaches it.
Qt::FocusPolicy focusPolicyFor(bool acceptsFirstResponder, bool canBecomeKeyView);

} // namespace qm
