/*
 * Draws and drives an on/off switch whose visible state is m_drawn, which paintEvent reads and
 * animateTo either sets at once or moves toward a target through m_animation and showProgress.
 * Mouse, space bar and accessibility presses end in setChecked, which pushes the value to an
 * optional binding and calls reloadLayer; reloadLayer rebuilds the target colours, knob and
 * opacity and animates to them. While an animation runs, setupColors and reloadLayerSize write
 * into its end state, so it finishes on the new values.
 */
#include "app/controls/CustomSwitch.h"

#include "app/controls/ControlAccessibility.h"
#include "app/controls/ControlAnimations.h"
#include "app/controls/CustomColor.h"
#include "app/controls/KeyboardFocus.h"
#include "app/controls/LayerShadow.h"
#include "app/controls/SwitchAnimation.h"
#include "app/controls/SystemPalette.h"
#include "platform/System.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qm {
namespace {

// The outline is stroked half this width inside the edge, so the whole line stays within the
// widget.
constexpr double kTrackBorderWidth = 2;
constexpr double kKnobInset = 2;
constexpr double kDisabledOpacity = 0.5;

// A radius of half the height makes both ends semicircles; the track, the knob and the focus ring
// all use it.
QPainterPath pill(const QRectF& rect)
{
    QPainterPath path;
    const double radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

CustomSwitch::CustomSwitch(QWidget* parent)
    : QWidget(parent)
{
    installControlAccessibility();
    setEnabled(true);
    setFocusPolicy(focusPolicyFor(true, platform::fullKeyboardAccess()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kAnimationMilliseconds);
    m_animation.setEasingCurve(switchTimingCurve());
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { showProgress(value.toDouble()); });

    // The size must be set before the knob is measured below, because rectForKnob works from
    // size().
    resize(sizeHint());
    setupColors();
    // The first drawn state is set directly and fully opaque, so the switch appears in place
    // without animating in.
    m_drawn = {rectForKnob(), m_trackFill, m_trackBorder, 1.0};
}

CustomSwitch::~CustomSwitch() = default;

void CustomSwitch::setChecked(bool checked)
{
    if (checked != m_checked) {
        m_checked = checked;
        // Only a real change reaches the binding and the accessibility event; an equal value skips
        // both.
        if (m_checkedBinding) {
            pushBoundValue(*m_checkedBinding, QVariant(checked));
        }
        // Screen readers hear the new state, as of a check box.
        QAccessible::State changed;
        // The state set marks which state changed, not its new value.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    reloadLayer();
}

void CustomSwitch::setCheckedBinding(std::optional<ValueBinding> binding)
{
    m_checkedBinding = std::move(binding);
}

void CustomSwitch::setupColors()
{
    if (m_checked) {
        // From version 11 of the operating system on, the on track takes the system accent colour.
        // Fill and border share it, so the border merges into the fill.
        const QColor on = platform::isOperatingSystemAtLeastVersion({11, 0, 0})
                              ? systemColor(SystemColor::controlAccent)
                              : CustomColor::onSwitchBackgroundColor();
        m_trackFill = on;
        m_trackBorder = on;
    } else {
        m_trackFill = QColor(0, 0, 0, 0);
        m_trackBorder = CustomColor::offSwitchBorderColor();
    }
    // During an animation the new colours become its end state, so it arrives at them instead of
    // jumping now.
    if (m_animation.state() == QAbstractAnimation::Running) {
        m_animationEnd.trackFill = m_trackFill;
        m_animationEnd.trackBorder = m_trackBorder;
        return;
    }
    m_drawn.trackFill = m_trackFill;
    m_drawn.trackBorder = m_trackBorder;
    update();
}

void CustomSwitch::reloadLayer()
{
    // m_drawn is saved and restored around setupColors, which would otherwise set the drawn
    // colours at once. Stopping first freezes m_drawn where the knob is, so the new animation
    // starts from what is on screen.
    const LayerState drawn = m_drawn;
    m_animation.stop();
    setupColors();
    m_drawn = drawn;
    animateTo({rectForKnob(), m_trackFill, m_trackBorder, isEnabled() ? 1.0 : kDisabledOpacity});
}

void CustomSwitch::reloadLayerSize()
{
    // A resize jumps a running animation to its end, then places the knob for the new size without
    // animating.
    if (m_animation.state() == QAbstractAnimation::Running) {
        m_animation.stop();
        m_drawn = m_animationEnd;
    }
    m_drawn.knob = rectForKnob();
    update();
}

QRectF CustomSwitch::knobRect(QSizeF trackSize, bool checked, bool active, bool rightToLeft)
{
    // For the 38 by 22 size, the knob is 18 high. It is 34 / 1.618 ≈ 21.01 wide at rest and 34 /
    // 1.38 ≈ 24.64 wide while pressed.
    const double height = knobHeightForSize(trackSize);
    const double width =
        (trackSize.width() - 4) / (active ? kPressedKnobDivisor : kRestingKnobDivisor);
    // Checked and right-to-left cancel out. A checked, resting, left-to-right knob on a 38-wide
    // track has x = 38 − 21.01 − 2 ≈ 14.99; an unchecked one has x = 2.
    const bool atTrailingSide = checked != rightToLeft;
    const double x = atTrailingSide ? trackSize.width() - width - kKnobInset : kKnobInset;
    return QRectF(x, kKnobInset, width, height);
}

QRectF CustomSwitch::rectForKnob() const
{
    return knobRect(size(), m_checked, m_active,
                    QGuiApplication::layoutDirection() == Qt::RightToLeft);
}

bool CustomSwitch::accessibilityPerformPress()
{
    // A disabled switch (a recompilation in progress) refuses every way in.
    if (!isEnabled()) {
        return false;
    }
    toggleAndSend();
    return true;
}

void CustomSwitch::toggleAndSend()
{
    setChecked(!m_checked);
    sendAction();
}

void CustomSwitch::animateTo(const LayerState& target)
{
    if (!controlAnimationsEnabled()) {
        m_drawn = target;
        update();
        return;
    }
    // Starting from m_drawn rather than the last target lets an interrupted animation carry on
    // from where the knob is.
    m_animationStart = m_drawn;
    m_animationEnd = target;
    m_animation.start();
}

void CustomSwitch::showProgress(double progress)
{
    m_drawn.knob = interpolatedRect(m_animationStart.knob, m_animationEnd.knob, progress);
    m_drawn.trackFill =
        blendedColor(m_animationStart.trackFill, m_animationEnd.trackFill, progress);
    m_drawn.trackBorder =
        blendedColor(m_animationStart.trackBorder, m_animationEnd.trackBorder, progress);
    // Only the opacity's progress is clamped to 0..1, so the opacity stays between its two ends
    // whatever the timing curve yields; the knob and colours take the raw value.
    const double opacityProgress = std::clamp(progress, 0.0, 1.0);
    m_drawn.opacity = m_animationStart.opacity +
                      (m_animationEnd.opacity - m_animationStart.opacity) * opacityProgress;
    update();
}

void CustomSwitch::paintLayers(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    painter.fillPath(pill(track), m_drawn.trackFill);
    if (m_drawn.trackBorder.alpha() > 0) {
        const double inset = kTrackBorderWidth / 2;
        painter.strokePath(pill(track.adjusted(inset, inset, -inset, -inset)),
                           QPen(m_drawn.trackBorder, kTrackBorderWidth));
    }

    const QPainterPath knob = pill(m_drawn.knob);
    paintLayerShadow(painter, knob, {QColor(0, 0, 0, 77), QPointF(0, 2), 1});
    painter.fillPath(knob, QColor(255, 255, 255));
    paintLayerShadow(painter, knob, {QColor(0, 0, 0, 89), QPointF(0, 0), 1});
    painter.fillPath(knob, systemColor(SystemColor::white));
}

void CustomSwitch::paintFocusRing(QPainter& painter) const
{
    // The ring at the edge, and a line of the page's colour inside it, so
    // that it stands apart from an accent-coloured track too.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // The 2-wide pen inset by 1 covers from the edge to 2 inside; the 1-wide line inset by 2.5
    // covers 2 to 3, just within it.
    painter.strokePath(pill(bounds.adjusted(1, 1, -1, -1)),
                       QPen(systemColor(SystemColor::keyboardFocusIndicator), 2));
    painter.strokePath(pill(bounds.adjusted(2.5, 2.5, -2.5, -2.5)),
                       QPen(CustomColor::backgroundColor(), 1));
}

void CustomSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_drawn.opacity >= 1) {
        paintLayers(painter);
    } else {
        // The opacity applies to the switch as a whole, as a layer's does.
        const double ratio = devicePixelRatioF();
        // The image is sized in device pixels and tagged with the ratio, so it stays sharp on
        // high-density screens.
        QImage layers(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layers.setDevicePixelRatio(ratio);
        layers.fill(Qt::transparent);
        {
            QPainter layerPainter(&layers);
            paintLayers(layerPainter);
        }
        painter.setOpacity(m_drawn.opacity);
        painter.drawImage(QPointF(0, 0), layers);
        painter.setOpacity(1);
    }
    // The ring is drawn after the opacity is reset, so it is never faded.
    if (hasFocus()) {
        paintFocusRing(painter);
    }
}

void CustomSwitch::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Only a left press inside, with an action and while enabled, sets m_active, which makes
    // knobRect use the wider pressed knob.
    if (rect().contains(event->position().toPoint()) && action() && isEnabled()) {
        m_active = true;
        reloadLayer();
    }
}

void CustomSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Released outside, the value and the stretched knob stay as they are.
    if (rect().contains(event->position().toPoint()) && action() && isEnabled()) {
        // The pressed state ends, the value flips and is pushed, the action is sent, and the knob
        // animates to its resting width at its new side.
        m_active = false;
        setChecked(!m_checked);
        sendAction();
        reloadLayer();
    }
}

void CustomSwitch::keyPressEvent(QKeyEvent* event)
{
    // Any key other than Space, or any key without the focus, goes to QWidget, so Tab and the
    // other keys keep working.
    if (event->key() != Qt::Key_Space || !hasFocus()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Auto-repeats are ignored, so holding Space toggles only once.
    if (!event->isAutoRepeat() && isEnabled()) {
        toggleAndSend();
    }
}

void CustomSwitch::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reloadLayerSize();
}

void CustomSwitch::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Enabling or disabling animates the opacity between full and kDisabledOpacity.
    if (event->type() == QEvent::EnabledChange) {
        reloadLayer();
    }
}

} // namespace qm
