/*
 * Shows a content view in a frameless popup window placed beside an anchor rectangle in another
 * view. setContentView puts the content into the window's vertical layout and resizes the window
 * to fit it. showRelativeToRect sizes the window again, places it at the chosen edge of the anchor
 * and keeps it on the screen, then shows it and focuses its first Tab stop. paintEvent draws the
 * background and a one-pixel border in the margin that the constructor reserves around the
 * content.
 */
#include "app/controls/Popover.h"

#include "app/controls/SystemPalette.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace qm {
namespace {

// The border's width in pixels, and also the contents margin on each side, so the content never
// covers the border.
constexpr int kBorder = 1;
// The space in pixels between the anchor's edge and the popover.
constexpr int kGap = 4;

// The first control inside the container that Tab would reach; none when it
// has none (a popover of labels).
QWidget* firstTabStop(QWidget& container)
{
    // The focus chain can run on into widgets outside the popover, so isAncestorOf keeps only
    // those inside it. The loop stops when the chain comes back round to the container or ends.
    for (QWidget* widget = container.nextInFocusChain(); widget && widget != &container;
         widget = widget->nextInFocusChain()) {
        if (container.isAncestorOf(widget) && widget->isVisibleTo(&container) &&
            widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

// Qt::Popup makes this a top-level window that Qt closes when the user clicks outside it.
Popover::Popover(QWidget* parent)
    : QWidget(parent, Qt::Popup)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The margin is set on the widget, not on the layout, so paintEvent can draw the border in the
    // strip that the content leaves free.
    setContentsMargins(kBorder, kBorder, kBorder, kBorder);
}

Popover::~Popover() = default;

void Popover::setContentView(QWidget* contentView)
{
    // The old content is taken out of the layout and deleted once control returns to the event
    // loop, not at once.
    if (m_contentView) {
        layout()->removeWidget(m_contentView);
        m_contentView->deleteLater();
    }
    m_contentView = contentView;
    layout()->addWidget(contentView);
    adjustSize();
}

void Popover::showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge)
{
    // Sizes the window first, so that width() and height() below match the current content.
    adjustSize();
    // A popup is a top-level window placed in screen coordinates, so the anchor is mapped to
    // global coordinates.
    const QRect anchor(view->mapToGlobal(rect.topLeft()), rect.size());
    QPoint origin;
    switch (preferredEdge) {
    case Qt::TopEdge:
        // Centred above the anchor. For example, with the anchor's centre at x 200 and a popover
        // 100 wide, x is 150, and the bottom sits kGap above the anchor.
        origin = QPoint(anchor.center().x() - width() / 2, anchor.top() - height() - kGap);
        break;
    case Qt::LeftEdge:
        origin = QPoint(anchor.left() - width() - kGap, anchor.center().y() - height() / 2);
        break;
    case Qt::RightEdge:
        origin = QPoint(anchor.right() + kGap, anchor.center().y() - height() / 2);
        break;
    case Qt::BottomEdge:
        origin = QPoint(anchor.center().x() - width() / 2, anchor.bottom() + kGap);
        break;
    }
    // The upper bound is taken with std::max so it never falls below the lower bound, which
    // std::clamp needs. A popover larger than the screen therefore sticks to the screen's left or
    // top edge. A view with no screen gets no clamping.
    if (const QScreen* screen = view->screen()) {
        const QRect available = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), available.left(),
                               std::max(available.left(), available.right() - width())));
        origin.setY(std::clamp(origin.y(), available.top(),
                               std::max(available.top(), available.bottom() - height())));
    }
    move(origin);
    show();
    // The key focus comes in with it, so that a screen reader tells its first
    // control; as it closes, Qt gives the focus back to the window's control.
    if (QWidget* first = firstTabStop(*this)) {
        first->setFocus(Qt::PopupFocusReason);
    }
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(systemColor(SystemColor::separator), kBorder));
    // Insetting by half a pixel puts the one-pixel stroke on the outermost row of pixels. Without
    // it, half of the stroke would fall outside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace qm
