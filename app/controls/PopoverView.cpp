/*
 * Puts one background view behind a popover's content. Whenever a PopoverView is shown or gets a
 * new parent, it checks its window and, if that window has no background view yet, creates one as
 * its lowest direct child. The background view ignores the mouse, follows the window's contents
 * rectangle through an event filter, repaints when the application's appearance changes, and fills
 * only in the light appearance.
 */
#include "app/controls/PopoverView.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomColor.h"

#include <QEvent>
#include <QPainter>

namespace qm {

PopoverBackgroundView::PopoverBackgroundView(QWidget* window)
    : QWidget(window)
{
    // Clicks pass through to the content above it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fitWindow();
    // A child is not told when its parent is resized, so it watches the window's Resize events.
    window->installEventFilter(this);
    // qOverload picks the update() overload that takes no arguments.
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            qOverload<>(&QWidget::update));
}

PopoverBackgroundView::~PopoverBackgroundView() = default;

void PopoverBackgroundView::fitWindow()
{
    setGeometry(parentWidget()->contentsRect());
}

bool PopoverBackgroundView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        fitWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void PopoverBackgroundView::paintEvent(QPaintEvent*)
{
    if (CustomColor::currentEffectiveAppearance() == QLatin1String(kAquaAppearanceName)) {
        QPainter(this).fillRect(rect(), CustomColor::backgroundColor());
    }
}

PopoverView::PopoverView(QWidget* parent)
    : QWidget(parent)
{
}

PopoverView::~PopoverView() = default;

bool PopoverView::event(QEvent* event)
{
    // The base class handles the event first, so window() already reflects a new parent.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        viewDidMoveToWindow();
    }
    return handled;
}

void PopoverView::viewDidMoveToWindow()
{
    QWidget* popoverWindow = window();
    // With no parent the view is its own window, so there is nothing to put behind it.
    if (popoverWindow == this) {
        return;
    }
    // Only direct children are searched. Repeated shows, or a second view in the same window, find
    // the existing background view and add none.
    if (popoverWindow->findChild<PopoverBackgroundView*>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    // Owned by the window, behind all of its other children.
    auto* background = new PopoverBackgroundView(popoverWindow);
    background->lower();
    background->show();
}

} // namespace qm
