/*
 * Animates showing and hiding a widget, either by its maximum height or by an opacity effect,
 * through one shared helper. Each animation is a child of the view with a fixed object name, which
 * lets a new request find and cancel the running one before it starts. The view is made visible
 * for the run. When the animation finishes, a reset step removes the height cap or the opacity
 * effect, and the view then takes its final visibility.
 */
#include "app/controls/ViewAnimations.h"

#include "app/controls/ControlAnimations.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace qm {
namespace {

constexpr const char* kAnimationName = "qm_visibilityAnimation";

// Stops the view's running animation without its ending.
void stopRunning(QWidget& view)
{
    // The old animation is disconnected before it stops, so its handler, and with it its done
    // callback, is dropped.
    if (auto* running = view.findChild<QPropertyAnimation*>(QLatin1String(kAnimationName),
                                                            Qt::FindDirectChildrenOnly)) {
        running->disconnect();
        running->stop();
        running->deleteLater();
    }
}

void finish(QWidget& view, bool visible, const std::function<void()>& done)
{
    view.setVisible(visible);
    if (done) {
        done();
    }
}

void animate(QWidget& view, QObject& target, const QByteArray& property, const QVariant& from,
             const QVariant& to, bool visible, int milliseconds, const std::function<void()>& done,
             const std::function<void()>& reset)
{
    auto* animation = new QPropertyAnimation(&target, property, &view);
    animation->setObjectName(QLatin1String(kAnimationName));
    animation->setDuration(milliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The guard skips the reset and the finish if the view is destroyed before the end.
    QObject::connect(animation, &QPropertyAnimation::finished, &view,
                     [guard = QPointer<QWidget>(&view), visible, done, reset] {
                         if (guard) {
                             reset();
                             finish(*guard, visible, done);
                         }
                     });
    // The view must be visible while it animates, even when it is being hidden.
    view.setVisible(true);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void slideVisible(QWidget& bar, bool visible, int milliseconds, std::function<void()> done)
{
    stopRunning(bar);
    if (!controlAnimationsEnabled()) {
        // Without animation, the height cap from a previous slide is lifted before the final
        // visibility is set.
        bar.setMaximumHeight(QWIDGETSIZE_MAX);
        finish(bar, visible, done);
        return;
    }
    const int full = bar.sizeHint().height();
    // A hidden bar starts from 0. Showing a bar whose size hint is 40 high slides its maximum
    // height from 0 to 40.
    const int from = bar.isVisible() ? bar.height() : 0;
    QPointer<QWidget> guard(&bar);
    animate(bar, bar, "maximumHeight", from, visible ? full : 0, visible, milliseconds, done,
            [guard] {
                if (guard) {
                    guard->setMaximumHeight(QWIDGETSIZE_MAX);
                }
            });
}

void fadeVisible(QWidget& view, bool visible, int milliseconds, std::function<void()> done)
{
    stopRunning(view);
    if (!controlAnimationsEnabled() || milliseconds <= 0) {
        view.setGraphicsEffect(nullptr);
        finish(view, visible, done);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&view);
        effect->setOpacity(view.isVisible() ? 1.0 : 0.0);
        view.setGraphicsEffect(effect);
    }
    const double from = view.isVisible() ? effect->opacity() : 0.0;
    QPointer<QWidget> guard(&view);
    animate(view, *effect, "opacity", from, visible ? 1.0 : 0.0, visible, milliseconds, done,
            [guard] {
                if (guard) {
                    guard->setGraphicsEffect(nullptr);
                }
            });
}

} // namespace qm
