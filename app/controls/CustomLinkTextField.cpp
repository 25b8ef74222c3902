#include "app/controls/CustomLinkTextField.h"

#include "app/controls/ControlsHub.h"

#include <QMouseEvent>

namespace qm {

PointerTextField::PointerTextField(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setCursor(Qt::PointingHandCursor);
}

PointerTextField::~PointerTextField() = default;

void PointerTextField::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void PointerTextField::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) {
        releasedInside(rect().contains(event->position().toPoint()));
    }
}

CustomLinkTextField::CustomLinkTextField(const QString& text, QWidget* parent)
    : PointerTextField(text, parent)
{
}

CustomLinkTextField::~CustomLinkTextField() = default;

void CustomLinkTextField::releasedInside(bool inside)
{
    if (!inside) {
        return;
    }
    if (action()) {
        sendAction();
        return;
    }
    ControlsHub::instance().openURL(m_url.toStdString());
}

CustomLinkDefinedTextField::CustomLinkDefinedTextField(const QString& text, QWidget* parent)
    : PointerTextField(text, parent)
{
}

CustomLinkDefinedTextField::~CustomLinkDefinedTextField() = default;

} // namespace qm
