/*
 * Answers whether the application lays its widgets out right to left, reading QGuiApplication's
 * current layout direction.
 */
#include "app/shell/QtLayoutDirection.h"

#include <QGuiApplication>

namespace qm {

bool QtLayoutDirection::isRightToLeft() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

} // namespace qm
