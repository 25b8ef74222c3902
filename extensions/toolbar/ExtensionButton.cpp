/*
 * Draws one popover row and turns pointer, keyboard and accessibility presses into its action. The
 * highlight flag decides both the layer colour and which of the two named images shows, so the
 * setters, enter, leave and the enable change keep the flag, the shown image and the title colour
 * in step. A pointer click goes through two main-queue delays guarded by a QPointer, so a row
 * destroyed meanwhile just drops the pending steps.
 */
#include "extensions/toolbar/ExtensionButton.h"

#include "app/controls/CustomColor.h"
#include "app/controls/KeyboardFocus.h"
#include "app/controls/NamedImage.h"
#include "app/controls/SystemPalette.h"
#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"
#include "platform/System.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

namespace qm {
namespace {

constexpr double kHighlightCornerRadius = 4.0;
constexpr int kHorizontalPadding = 10;
constexpr int kImageTitleSpacing = 8;

} // namespace

ExtensionButton::ExtensionButton(QWidget* parent)
    : LayerView(parent)
    , m_imageView(new QLabel(this))
    , m_nameTextField(new QLabel(this))
{
    installControlAccessibility();
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setFixedSize(kImageSize, kImageSize);
    m_nameTextField->setObjectName(QStringLiteral("nameTextField"));
    m_nameTextField->setTextFormat(Qt::PlainText);
    // Ignored horizontally, so a long title is cut by the layout rather than widening the row; the
    // stretch below gives it all the width the icon leaves.
    m_nameTextField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding, 0);
    layout->setSpacing(kImageTitleSpacing);
    layout->addWidget(m_imageView);
    layout->addWidget(m_nameTextField, 1);
    // Starts in the disabled colour; clear and updateLayer later pick the colour from the enabled
    // state.
    setTitleColor(CustomColor::disabledColor());
    updateFocusPolicy();
}

ExtensionButton::~ExtensionButton() = default;

void ExtensionButton::setImage(const QString& name)
{
    m_image = name;
    // While highlighted, the new resting image is only stored; leaving the row shows it.
    if (!m_highlighted) {
        showImage(m_image);
    }
}

void ExtensionButton::setImageSelected(const QString& name)
{
    m_imageSelected = name;
    if (m_highlighted) {
        showImage(m_imageSelected);
    }
}

void ExtensionButton::showImage(const QString& name)
{
    m_displayedImage = name;
    // An empty name shows no pixmap; the name is kept in m_displayedImage either way, which the
    // popover's state report reads.
    m_imageView->setPixmap(
        name.isEmpty() ? QPixmap()
                       : imageNamed(name, qApp->devicePixelRatio(), QSize(kImageSize, kImageSize)));
}

void ExtensionButton::setTitle(const QString& title)
{
    m_nameTextField->setText(title);
    setAccessibleName(title);
}

void ExtensionButton::setTitleColor(const QColor& color)
{
    QPalette palette = m_nameTextField->palette();
    palette.setColor(QPalette::WindowText, color);
    m_nameTextField->setPalette(palette);
}

void ExtensionButton::clear()
{
    m_highlighted = false;
    setLayerBackgroundColor(QColor(0, 0, 0, 0));
    setTitleColor(isEnabled() ? CustomColor::extensionTextColor() : CustomColor::disabledColor());
}

void ExtensionButton::highlight()
{
    m_highlighted = true;
    setLayerBackgroundColor(systemColor(SystemColor::selectedContentBackground));
    setTitleColor(systemColor(SystemColor::selectedMenuItemText));
}

void ExtensionButton::updateLayer()
{
    setLayerCornerRadius(kHighlightCornerRadius);
    // Recomputes the colours rather than keeping them, so the current values of the custom and
    // system colours are used each time.
    if (m_highlighted) {
        highlight();
    } else {
        setTitleColor(isEnabled() ? CustomColor::extensionTextColor()
                                  : CustomColor::disabledColor());
    }
}

void ExtensionButton::changeEvent(QEvent* event)
{
    LayerView::changeEvent(event);
    // Only a row disabled while highlighted is cleared here; enabling it again leaves it plain
    // until the pointer enters anew.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_highlighted) {
        clear();
        showImage(m_image);
    }
}

bool ExtensionButton::accessibilityPerformPress()
{
    // Assistive presses skip the flash and the delays and ignore mouseUp.
    if (!isEnabled()) {
        return false;
    }
    sendAction();
    return true;
}

void ExtensionButton::updateFocusPolicy()
{
    const bool fullKeyboardAccess = platform::fullKeyboardAccess();
    setFocusPolicy(focusPolicyFor(fullKeyboardAccess, fullKeyboardAccess));
}

void ExtensionButton::enterEvent(QEnterEvent* event)
{
    LayerView::enterEvent(event);
    if (!isEnabled()) {
        return;
    }
    highlight();
    showImage(m_imageSelected);
}

void ExtensionButton::leaveEvent(QEvent* event)
{
    LayerView::leaveEvent(event);
    clear();
    showImage(m_image);
}

void ExtensionButton::mousePressEvent(QMouseEvent* event)
{
    // The click acts on the release.
    event->accept();
}

void ExtensionButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        return;
    }
    clear();
    // The highlight is dropped first; then a release needs mouseUp, a point still inside the row
    // and an action set, so pressing, dragging out and releasing does nothing.
    if (!m_mouseUp || !rect().contains(event->position().toPoint()) || !action()) {
        return;
    }
    const QPointer<ExtensionButton> self(this);
    // Worked timing: the flash comes 0.09 s after the release, the action at 0.09 + 0.15 = 0.24 s.
    // Each step checks the QPointer, since the row may be destroyed while waiting.
    platform::after(kFlashDelay, platform::mainQueue(), [self] {
        if (!self) {
            return;
        }
        self->highlight();
        platform::after(kActionDelay, platform::mainQueue(), [self] {
            if (!self) {
                return;
            }
            self->sendAction();
            // Checked again because the action itself may destroy the row.
            if (self) {
                self->clear();
            }
        });
    });
}

void ExtensionButton::keyPressEvent(QKeyEvent* event)
{
    // Return (or Enter) works a focused row as the space bar does.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && hasFocus()) {
        event->accept();
        sendAction();
        return;
    }
    // Keys that the space-bar helper does not handle go on to the base class.
    if (!sendActionOnSpaceBar(*this, event)) {
        LayerView::keyPressEvent(event);
    }
}

QPainterPath ExtensionButton::focusRingMask() const
{
    QPainterPath mask;
    // The focus ring follows the whole rectangle, not the rounded highlight.
    mask.addRect(rect());
    return mask;
}

} // namespace qm
