#pragma once

#include "app/controls/ControlAction.h"
#include "app/controls/ValueBinding.h"

#include <QColor>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace qm {

// The drawn on/off switch of the option pages and the toolbar popover: a
// pill-shaped track with a knob that animates across, coloured from the
// palette, mirrored in right-to-left layouts, worked by the mouse, the space
// bar and accessibility. Main thread only.
class CustomSwitch : public QWidget, public ControlTarget {
    Q_OBJECT

public:
    // The knob's width at rest is the track's less 4 divided by this (the
    // golden ratio as a single-precision value), and divided by the other
    // while the switch is pressed.
    static constexpr double kRestingKnobDivisor = 1.6180340051651;
    static constexpr double kPressedKnobDivisor = 1.38;
    static constexpr int kAnimationMilliseconds = 400;

    explicit CustomSwitch(QWidget* parent = nullptr);
    ~CustomSwitch() override;

    bool checked() const { return m_checked; }
    // Stores a new value and pushes it to the "checked" binding; always ends
    // with reloadLayer(), so the knob moves even when the value is the same.
    void setChecked(bool checked);

    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    // The "checked" binding; none unbinds.
    void setCheckedBinding(std::optional<ValueBinding> binding);

    // Animated redraw: colours, opacity and knob.
    void reloadLayer();
    // Redraw of the knob's geometry at once.
    void reloadLayerSize();
    void setupColors();

    // The knob in the track's coordinates.
    QRectF rectForKnob() const;
    static double knobHeightForSize(QSizeF size) { return size.height() - 4; }
    // The knob rectangle for a track of that size (x grows to the right).
    static QRectF knobRect(QSizeF trackSize, bool checked, bool active, bool rightToLeft);

    // What the layers show now (mid-animation, the values drawn last).
    QRectF drawnKnobRect() const { return m_drawn.knob; }
    QColor drawnTrackFill() const { return m_drawn.trackFill; }
    QColor drawnTrackBorder() const { return m_drawn.trackBorder; }
    double drawnOpacity() const { return m_drawn.opacity; }

    // The accessibility press: toggles and sends the action, while enabled.
    bool accessibilityPerformPress();

    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the layers show: the knob's frame, the track's colours and the
    // opacity of the whole switch.
    struct LayerState {
        QRectF knob;
        QColor trackFill;
        QColor trackBorder;
        double opacity = 1;
    };

    void toggleAndSend();
    void animateTo(const LayerState& target);
    void showProgress(double progress);
    void paintLayers(QPainter& painter) const;
    void paintFocusRing(QPainter& painter) const;

    bool m_checked = false;
    bool m_active = false;
    std::optional<ValueBinding> m_checkedBinding;

    QColor m_trackFill;
    QColor m_trackBorder;
    LayerState m_drawn;
    LayerState m_animationStart;
    LayerState m_animationEnd;
    QVariantAnimation m_animation;
};

} // namespace qm
