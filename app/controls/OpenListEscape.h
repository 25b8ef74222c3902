#pragma once

class QComboBox;

namespace qm {

// Escape in the combo box's open list closes the list only. Qt closes the
// list as the key's shortcut override reaches it, then hands the key itself
// on to the combo box, where it would go on to close the popover or dialog
// around it too. Main thread only.
void keepEscapeInOpenList(QComboBox& comboBox);

} // namespace qm
