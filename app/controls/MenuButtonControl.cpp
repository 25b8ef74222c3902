/*
 * selectView and deselectView set the state and swap the image view's pixmap. Hover shows the
 * hover image only while the state is 0, so a selected item keeps its on image. Mouse, keys and
 * the accessibility press all end in performAction; only the mouse release also selects. setState
 * tells screen readers that the checked state changed.
 */
#include "app/controls/MenuButtonControl.h"

#include "app/controls/KeyboardFocus.h"
#include "platform/System.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>

namespace qm {

MenuButtonControl::MenuButtonControl(QWidget* parent)
    : LayerView(parent)
{
    installControlAccessibility();
    // With full keyboard access off, focusPolicyFor(false, false) gives NoFocus, so the button
    // takes no focus even by click; with it on, StrongFocus.
    const bool fullKeyboardAccess = platform::fullKeyboardAccess();
    setFocusPolicy(focusPolicyFor(fullKeyboardAccess, fullKeyboardAccess));
    setAttribute(Qt::WA_Hover);
}

MenuButtonControl::~MenuButtonControl() = default;

void MenuButtonControl::selectView()
{
    setState(1);
    showImage(m_onImage);
}

void MenuButtonControl::deselectView()
{
    setState(0);
    showImage(m_offImage);
}

void MenuButtonControl::setState(std::int64_t state)
{
    // Equal states return early, so selecting twice sends only one state-change event.
    if (m_state == state) {
        return;
    }
    m_state = state;
    QAccessible::State changed;
    // Only the checked flag is marked as changed; readers read the new value from the accessible
    // interface.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void MenuButtonControl::performAction()
{
    sendAction();
}

bool MenuButtonControl::accessibilityPerformPress()
{
    performAction();
    // The press is reported as handled whatever sendAction does.
    return true;
}

void MenuButtonControl::updateLayer()
{
    setLayerBackgroundColor(QColor(0, 0, 0, 0));
}

void MenuButtonControl::showImage(const QPixmap& image)
{
    if (m_imageView) {
        m_imageView->setPixmap(image);
    }
}

void MenuButtonControl::enterEvent(QEnterEvent* event)
{
    LayerView::enterEvent(event);
    if (m_state == 0) {
        showImage(m_hoverImage);
    }
}

void MenuButtonControl::leaveEvent(QEvent* event)
{
    LayerView::leaveEvent(event);
    if (m_state == 0) {
        showImage(m_offImage);
    }
}

void MenuButtonControl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void MenuButtonControl::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // With no action set, a release neither selects nor sends. Selecting first shows the on image
    // before the action runs.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        action()) {
        selectView();
        performAction();
    }
}

void MenuButtonControl::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return and Enter act only while focused; other keys go to the space-bar helper, then to the
    // base class.
    if (enter && hasFocus()) {
        event->accept();
        performAction();
        return;
    }
    if (!sendActionOnSpaceBar(*this, event)) {
        LayerView::keyPressEvent(event);
    }
}

QPainterPath MenuButtonControl::focusRingMask() const
{
    QPainterPath mask;
    // The ring is inset 6 points from each edge, with a 6-point corner radius.
    mask.addRoundedRect(QRectF(rect()).adjusted(6, 6, -6, -6), 6, 6);
    return mask;
}

} // namespace qm
