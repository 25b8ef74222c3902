#pragma once

#include "tools/screenshots/Screens.h"

#include <vector>

namespace qm::screenshots {

// The toolbar popover's six panels as the extension shows them, over a home
// with three profiles, blocking and the badge on, and a news page open; the
// main panel with the pointer over one row.
std::vector<Screen> toolbarPopoverScreens();

// The shared status of that home: three profiles, blocking on.
void storeToolbarHomeStatus();

} // namespace qm::screenshots
