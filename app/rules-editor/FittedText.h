#pragma once

#include <QFont>
#include <QString>
#include <optional>

class QAbstractItemView;
class QHelpEvent;

namespace qm {

// A line of text in the room a cell gives it: whole whenever it fits (measured
// to the fraction of a pixel, as it is drawn), else cut with an ellipsis.
struct FittedText {
    QString shown;
    bool cut = false;
};

FittedText fitText(const QString& text, const QFont& font, double room);

// The tool tip of a cell's text: the whole text when the cell had to cut it,
// else none.
std::optional<QString> wholeTextTip(const QString& text, const QFont& font, double room);

// Answers a tool-tip event of the view with the tip, or hides a shown one;
// whether the event was handled (true for a tool-tip event).
bool showTextTip(QHelpEvent* event, QAbstractItemView* view, const std::optional<QString>& tip);

} // namespace qm
