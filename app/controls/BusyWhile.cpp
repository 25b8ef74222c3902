#include "app/controls/BusyWhile.h"

#include "app/controls/FocusTelling.h"

#include <QApplication>
#include <QFocusEvent>

namespace qm {
namespace {

bool busyFocusCanReturnTo(const QWidget* widget, const QWidget* window)
{
    return widget && widget->window() == window && widget->isEnabled() && widget->isVisible() &&
           widget->focusPolicy() != Qt::NoFocus;
}

// The window's count of guards holding its focus.
constexpr const char* kFocusHolders = "qmFocusHolders";

void countFocusHolder(QWidget* window, int change)
{
    window->setProperty(kFocusHolders, window->property(kFocusHolders).toInt() + change);
}

} // namespace

bool focusHeldForWork(const QWidget* window)
{
    return window && window->property(kFocusHolders).toInt() > 0;
}

// Notes the control of the window that Qt gives the focus to as the window
// becomes active.
class BusyWhile::ActivationFocus final : public QObject {
public:
    explicit ActivationFocus(QWidget* window)
        : m_window(window)
    {
        QApplication::instance()->installEventFilter(this);
    }

    // The control, while it still has the focus it was given so.
    bool holdsHandedFocus() const
    {
        return m_handed && m_window && m_window->focusWidget() == m_handed;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == m_window) {
                const bool activation =
                    static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
                m_handed = activation ? widget : nullptr;
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_handed;
};

BusyWhile::BusyWhile(QWidget* fallback)
    : m_fallback(fallback)
{
}

void BusyWhile::disable(std::initializer_list<QWidget*> controls)
{
    for (QWidget* control : controls) {
        if (!control) {
            continue;
        }
        QWidget* window = control->window();
        QWidget* focus = window->focusWidget();
        if (focus && (focus == control || control->isAncestorOf(focus))) {
            if (!m_window) {
                countFocusHolder(window, 1);
            }
            m_window = window;
            m_focus = focus;
            m_activationFocus = std::make_unique<ActivationFocus>(window);
            focus->clearFocus();
            // Qt tells the cleared widget's focus; the keys may be held by an
            // open menu.
            tellFocusAtNextTurn();
        }
        control->setEnabled(false);
    }
}

BusyWhile::~BusyWhile()
{
    if (!m_window) {
        return;
    }
    countFocusHolder(m_window, -1);
    if (m_window->focusWidget() && !m_activationFocus->holdsHandedFocus()) {
        return;
    }
    for (QWidget* widget : {m_focus.data(), m_fallback.data()}) {
        if (busyFocusCanReturnTo(widget, m_window)) {
            widget->setFocus(Qt::OtherFocusReason);
            // Given back behind a menu opened meanwhile, it is not where the
            // keys go.
            tellFocusAtNextTurn();
            return;
        }
    }
}

void disableWhileBusy(std::optional<BusyWhile>& busy, std::initializer_list<QWidget*> controls,
                      QWidget* fallback)
{
    if (!busy) {
        busy.emplace(fallback);
    }
    busy->disable(controls);
}

} // namespace qm
