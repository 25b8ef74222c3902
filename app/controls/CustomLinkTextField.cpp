/*
 * PointerTextField turns a left-button release into releasedInside, with a flag for whether it
 * landed in the field, and leaves the reaction to its subclasses. CustomLinkTextField opens on an
 * inside release, on Space, Return or Enter, and on a screen reader's press, all through open().
 * CustomLinkDefinedTextField ignores releases.
 */
#include "app/controls/CustomLinkTextField.h"

#include "app/controls/ControlsHub.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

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
        // The press is accepted so the release comes here; a drag that ends outside reports false
        // and the link stays shut.
        releasedInside(rect().contains(event->position().toPoint()));
    }
}

CustomLinkTextField::CustomLinkTextField(const QString& text, QWidget* parent)
    : PointerTextField(text, parent)
{
    installControlAccessibility();
    setFocusPolicy(Qt::TabFocus);
}

CustomLinkTextField::~CustomLinkTextField() = default;

void CustomLinkTextField::releasedInside(bool inside)
{
    if (inside) {
        open();
    }
}

bool CustomLinkTextField::accessibilityPerformPress()
{
    open();
    return true;
}

void CustomLinkTextField::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Return and Enter are the main and keypad keys; any other key goes on to the label.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        open();
        return;
    }
    PointerTextField::keyPressEvent(event);
}

void CustomLinkTextField::paintEvent(QPaintEvent* event)
{
    PointerTextField::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn after the label's own painting, only while focused: a 2-pixel ring 1 pixel in, in the
    // palette's highlight colour.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

void CustomLinkTextField::open()
{
    // An action takes priority; the stored URL goes to the hub only when no action is set.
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
