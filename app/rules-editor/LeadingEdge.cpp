/*
 * AlignAbsolute stops Qt from mirroring again the side already chosen from the widget's direction.
 */
#include "app/rules-editor/LeadingEdge.h"

#include <QWidget>

namespace qm {

Qt::Alignment leadingEdge(const QWidget& widget)
{
    return (widget.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
           Qt::AlignVCenter;
}

} // namespace qm
