/*
 * Provides the shared pieces of the detail pane's pages: a one-pixel separator repainted on every
 * appearance change, the frameless scroll view a page's content sits in, and the focus rule for
 * drawn controls.
 */
#include "app/window/PageLayout.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomColor.h"
#include "app/window/FirstResponderFilter.h"
#include "platform/System.h"

#include <QPainter>
#include <QScrollArea>

namespace qm {

PageSeparator::PageSeparator(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    // Mouse events pass through the hairline to the widgets below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            qOverload<>(&QWidget::update));
}

PageSeparator::~PageSeparator() = default;

void PageSeparator::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), CustomColor::currentSeperatorColor());
}

QScrollArea* makePageScrollView(QWidget* content)
{
    auto* scrollView = new QScrollArea;
    scrollView->setObjectName(QStringLiteral("scrollView"));
    scrollView->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, and with the horizontal bar always off only
    // vertical scrolling is left.
    scrollView->setWidgetResizable(true);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setFocusPolicy(Qt::NoFocus);
    scrollView->viewport()->setAutoFillBackground(false);
    setResponderRole(scrollView->viewport(), responder_role::kClipView);
    scrollView->setWidget(content);
    // The page paints the background; the scroll view would fill the
    // content with the platform's window colour.
    content->setAutoFillBackground(false);
    return scrollView;
}

void takeTabFocusOnly(QWidget& control)
{
    // Full keyboard access is read at the time of the call, and the resulting policy is set once
    // on the control.
    control.setFocusPolicy(platform::fullKeyboardAccess() ? Qt::TabFocus : Qt::NoFocus);
}

} // namespace qm
