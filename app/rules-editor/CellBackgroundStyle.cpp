/*
 * Maps an item's state to a cell background style: a row selected in the active window is
 * emphasized, and every other state is normal.
 */
#include "app/rules-editor/CellBackgroundStyle.h"

namespace qm {

BackgroundStyle backgroundStyle(const QStyleOptionViewItem& option)
{
    const bool emphasized = option.state.testFlag(QStyle::State_Selected) &&
                            option.state.testFlag(QStyle::State_Active);
    return emphasized ? BackgroundStyle::emphasized : BackgroundStyle::normal;
}

} // namespace qm
