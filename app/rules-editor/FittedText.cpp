/*
 * Fits one line of a cell's text to its room and turns the cut case into a tool tip. Delegates
 * draw with fitText, and wholeTextTip builds the tip from the same measurement.
 */
#include "app/rules-editor/FittedText.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>

namespace qm {

FittedText fitText(const QString& text, const QFont& font, double room)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= room) {
        return {text, false};
    }
    return {metrics.elidedText(text, Qt::ElideRight, room), true};
}

std::optional<QString> wholeTextTip(const QString& text, const QFont& font, double room)
{
    if (!fitText(text, font, room).cut) {
        return std::nullopt;
    }
    return text;
}

bool showTextTip(QHelpEvent* event, QAbstractItemView* view, const std::optional<QString>& tip)
{
    if (event->type() != QEvent::ToolTip) {
        return false;
    }
    if (tip) {
        QToolTip::showText(event->globalPos(), *tip, view);
    } else {
        QToolTip::hideText();
        // With no tip, any shown tip is hidden and the event ignored, yet the function still
        // returns true, so the caller skips the base delegate's tip.
        event->ignore();
    }
    return true;
}

} // namespace qm
