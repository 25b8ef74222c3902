#include "app/controls/CustomHoverTextField.h"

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
    if (auto* delegate = dynamic_cast<CustomHoverTextFieldProtocol*>(m_hoverDelegate.data())) {
        delegate->mouseDidEnter();
    }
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
