/*
 * Wraps a label's words at a width read from the controls hub through a member-function pointer
 * that each subclass supplies. The width is refreshed whenever the hub changes and again at
 * polish, and sizeHint lays the text out within it.
 */
#include "app/controls/CustomTextField.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

namespace qm {

WrappingTextField::WrappingTextField(HubWidth hubWidth, const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_hubWidth(hubWidth)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    layoutToHubWidth();
    connect(&ControlsHub::instance(), &ControlsHub::changed, this,
            &WrappingTextField::layoutToHubWidth);
}

WrappingTextField::~WrappingTextField() = default;

void WrappingTextField::layoutToHubWidth()
{
    // The pointer picks which of the hub's widths this field follows.
    const double width = (ControlsHub::instance().*m_hubWidth)();
    // An unchanged width returns early, sparing the layout a needless recalculation.
    if (width == m_preferredMaxLayoutWidth) {
        return;
    }
    m_preferredMaxLayoutWidth = width;
    // The width feeds sizeHint, so the layout must be told that the hint changed.
    updateGeometry();
}

bool WrappingTextField::event(QEvent* event)
{
    // Polish comes before the first show, so the width is current even if the hub changed before
    // connection.
    if (event->type() == QEvent::Polish) {
        layoutToHubWidth();
    }
    return QLabel::event(event);
}

QSize WrappingTextField::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int frame = margins.left() + margins.right() + 2 * margin();
    // With a 300-wide hub and no frame, a short text laid out 120 wide gives 120; a long text is
    // capped at 300. The height follows from heightForWidth.
    const int widest = static_cast<int>(std::floor(m_preferredMaxLayoutWidth));
    // The text laid out as the label lays it out, no wider than the wrapping width.
    const QRect laidOut = fontMetrics().boundingRect(
        QRect(0, 0, std::max(0, widest - frame), QWIDGETSIZE_MAX), Qt::TextWordWrap, text());
    const int width = std::min(laidOut.width() + frame, widest);
    return QSize(width, heightForWidth(width));
}

CustomTextField::CustomTextField(const QString& text, QWidget* parent)
    : WrappingTextField(&ControlsHub::detailDescriptionWidth, text, parent)
{
}

CustomDetailTextField::CustomDetailTextField(const QString& text, QWidget* parent)
    : WrappingTextField(&ControlsHub::customRuleDescriptionWidth, text, parent)
{
}

} // namespace qm
