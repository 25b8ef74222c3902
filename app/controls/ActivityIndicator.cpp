/*
 * Draws twelve rounded spokes around the widget's centre. While it animates, a timer moves the
 * darkest spoke one position every 80 ms and repaints. Start and stop only set the flag and the
 * timer. paintEvent derives each spoke's opacity from m_step and that flag.
 */
#include "app/controls/ActivityIndicator.h"

#include "app/controls/ControlAnimations.h"
#include "app/controls/SystemPalette.h"

#include <QPainter>
#include <algorithm>

namespace qm {
namespace {

constexpr int kSpokes = 12;
constexpr int kStepMilliseconds = 80;
constexpr double kStoppedOpacity = 0.35;

} // namespace

ActivityIndicator::ActivityIndicator(int side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(kStepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps within 0..11, so step 11 goes to 0.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

ActivityIndicator::~ActivityIndicator() = default;

void ActivityIndicator::startAnimation()
{
    m_animating = true;
    // With animations off, the animating fade is still drawn, frozen at the current step.
    if (controlAnimationsEnabled()) {
        m_timer.start();
    }
    update();
}

void ActivityIndicator::stopAnimation()
{
    m_animating = false;
    m_timer.stop();
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side scales the drawing so that it fits a widget that is not square; the pen is
    // a ninth of it wide.
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = systemColor(SystemColor::secondaryLabel);
    const double alpha = color.alphaF();
    QPen pen(color, side / 9, Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke of the current step is darkest; those behind it fade.
        const int behind = (m_step - spoke + kSpokes) % kSpokes;
        // behind runs 0..11, so the fade goes from 1.0 for the current spoke down to 1 − 0.75 =
        // 0.25 at behind 11; every stopped spoke uses 0.35.
        const double fade = m_animating ? 1.0 - 0.75 * behind / (kSpokes - 1) : kStoppedOpacity;
        // Scales the palette colour's own alpha rather than replacing it.
        color.setAlphaF(static_cast<float>(alpha * fade));
        pen.setColor(color);
        painter.setPen(pen);
        // Each spoke runs radially from 22% to 42% of the side above the centre; the rotation
        // turns the next one by 30 degrees.
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        painter.rotate(360.0 / kSpokes);
    }
}

} // namespace qm
