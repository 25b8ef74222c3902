/*
 * Draws a twelve-spoke busy indicator. While started, a timer moves the leading spoke every 80 ms
 * and repaints, each spoke fading with its distance behind the leader; stopped, all spokes are
 * drawn equally faint.
 */
#include "extensions/toolbar/ProgressIndicator.h"

#include "app/controls/ControlAnimations.h"
#include "app/controls/CustomColor.h"

#include <QPainter>
#include <cmath>

namespace qm {
namespace {

constexpr int kSpokes = 12;
constexpr int kSize = 24;
constexpr int kStepMilliseconds = 80;

} // namespace

ProgressIndicator::ProgressIndicator(QWidget* parent)
    : QWidget(parent)
{
    m_timer.setInterval(kStepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps after spoke 11.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

ProgressIndicator::~ProgressIndicator() = default;

QSize ProgressIndicator::sizeHint() const
{
    return {kSize, kSize};
}

void ProgressIndicator::startAnimation()
{
    m_animating = true;
    // With control animations off the indicator takes its started look but does not turn.
    if (controlAnimationsEnabled()) {
        m_timer.start();
    }
    update();
}

void ProgressIndicator::stopAnimation()
{
    m_animating = false;
    // The step is not reset, so a restart continues from the last spoke.
    m_timer.stop();
    update();
}

void ProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Radii and pen width scale with the shorter side; at 24 px the spokes run from 5.28 to 11.04
    // px with a 2.04 px pen.
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const double inner = side * 0.22;
    const double outer = side * 0.46;
    QPen pen(CustomColor::currentLabelColor(), side * 0.085, Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The leading spoke is the darkest; those behind it fade.
        const int age = (m_step - spoke + kSpokes) % kSpokes;
        QColor color = CustomColor::currentLabelColor();
        // Alpha runs from 1.0 at age 0 down to 1 - 0.75 × 11/12 = 0.3125 at age 11.
        color.setAlphaF(static_cast<float>(m_animating ? 1.0 - 0.75 * age / kSpokes : 0.35));
        pen.setColor(color);
        painter.setPen(pen);
        // Subtracting a quarter turn puts spoke 0 at the top; with Qt's y axis pointing down,
        // later spokes go clockwise.
        const double angle = 2 * M_PI * spoke / kSpokes - M_PI / 2;
        painter.drawLine(QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                         QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
}

} // namespace qm
