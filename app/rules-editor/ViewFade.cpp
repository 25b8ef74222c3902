/*
 * Shows or hides a widget with an opacity fade, or changes it at once when animations are off or
 * the duration is not positive. Each widget has at most one running fade, found by object name
 * among its direct children and stopped before a new one starts. The opacity effect stays on while
 * the widget fades and is removed when the fade ends.
 */
#include "app/rules-editor/ViewFade.h"

#include "app/controls/ControlAnimations.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace qm {
namespace {

constexpr const char* kFadeName = "qm_fade";

void stopRunningFade(QWidget& view)
{
    if (auto* running = view.findChild<QPropertyAnimation*>(QLatin1String(kFadeName),
                                                            Qt::FindDirectChildrenOnly)) {
        // Disconnected first, so the old fade's finished handler cannot set a visibility the new
        // call has replaced.
        running->disconnect();
        running->stop();
        running->deleteLater();
    }
}

} // namespace

void fadeVisible(QWidget& view, bool visible, int milliseconds)
{
    stopRunningFade(view);
    if (!controlAnimationsEnabled() || milliseconds <= 0) {
        view.setGraphicsEffect(nullptr);
        view.setVisible(visible);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
    if (!effect) {
        // A widget that starts hidden starts at opacity 0, so fading it in begins from
        // transparent.
        effect = new QGraphicsOpacityEffect(&view);
        effect->setOpacity(view.isVisible() ? 1.0 : 0.0);
        view.setGraphicsEffect(effect);
    }
    auto* animation = new QPropertyAnimation(effect, "opacity", &view);
    animation->setObjectName(QLatin1String(kFadeName));
    animation->setDuration(milliseconds);
    // A hidden widget always starts at 0, even if a kept effect holds another opacity; a visible
    // one starts where a stopped fade left it, such as 0.4 partway through.
    animation->setStartValue(view.isVisible() ? effect->opacity() : 0.0);
    animation->setEndValue(visible ? 1.0 : 0.0);
    QObject::connect(animation, &QPropertyAnimation::finished, &view,
                     [guard = QPointer<QWidget>(&view), visible] {
                         // The guard skips the handler if the widget is already gone.
                         if (guard) {
                             guard->setGraphicsEffect(nullptr);
                             guard->setVisible(visible);
                         }
                     });
    // The widget is made visible for the fade itself, even when fading out; the finished handler
    // then sets the final visibility.
    view.setVisible(true);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace qm
