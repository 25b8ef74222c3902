/*
 * A plain-text label that reports pointer entry to a weakly held delegate and swallows clicks;
 * leaveEvent records where the pointer left, so enterEvent can ignore a return at that same spot.
 */
#include "app/controls/CustomHoverTextField.h"

#include <QCursor>
#include <QMouseEvent>

namespace qm {

CustomHoverTextField::CustomHoverTextField(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

CustomHoverTextField::~CustomHoverTextField() = default;

void CustomHoverTextField::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    // An entry at exactly the point of the last leave means the label was uncovered, not reached.
    // The record is cleared either way, so only the next entry is compared.
    const bool uncovered = m_leftAt == event->globalPosition().toPoint();
    m_leftAt.reset();
    if (uncovered) {
        return;
    }
    if (auto* delegate = dynamic_cast<CustomHoverTextFieldProtocol*>(m_hoverDelegate.data())) {
        delegate->mouseDidEnter();
    }
}

void CustomHoverTextField::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    m_leftAt = QCursor::pos();
}

void CustomHoverTextField::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void CustomHoverTextField::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace qm
