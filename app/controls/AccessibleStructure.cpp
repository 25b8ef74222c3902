/*
 * Installs one application-wide event filter that watches child additions and removals and the
 * showing and hiding of scroll-bar containers. It collects the affected parent widgets, and on the
 * event loop's next turn sends each surviving, distinct parent one ObjectReorder accessibility
 * event. schedule() queues a parent and starts a zero-delay timer only for the first entry of a
 * batch; announce() drains the batch. announceStructureChanges() creates the filter only once.
 */
#include "app/controls/AccessibleStructure.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace qm {
namespace {

// The scroll area whose scroll bar this widget holds, as Qt puts each bar in
// a container of the area's own; none for any other widget.
QAbstractScrollArea* scrollAreaOfBarContainer(QObject* object)
{
    // A bar container is a direct child of a scroll area, is not its viewport, and holds a
    // QScrollBar as a direct child.
    auto* area = qobject_cast<QAbstractScrollArea*>(object->parent());
    if (!area || object == area->viewport()) {
        return nullptr;
    }
    return object->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly) ? area : nullptr;
}

class StructureAnnouncer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            // Both sides must be widgets, so non-widget QObject children are ignored.
            if (watched->isWidgetType() &&
                static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
                schedule(static_cast<QWidget*>(watched));
            }
            break;
        case QEvent::Show:
        case QEvent::Hide:
            // Showing or hiding a bar container changes the area's accessible children, so the
            // area, not the container, is announced.
            if (QAbstractScrollArea* area = scrollAreaOfBarContainer(watched)) {
                schedule(area);
            }
            break;
        default:
            break;
        }
        // Never consumes the event, so Qt delivers it as usual.
        return false;
    }

private:
    void schedule(QWidget* parent)
    {
        // With no reader listening, nothing is queued and no timer is started.
        if (!QAccessible::isActive()) {
            return;
        }
        m_changed.emplace_back(parent);
        // Only the first entry of a batch starts the timer. For example, three ChildAdded events
        // in one turn give one timer and one announce().
        if (m_changed.size() == 1) {
            QTimer::singleShot(0, this, [this] { announce(); });
        }
    }

    void announce()
    {
        std::vector<QPointer<QWidget>> changed;
        // Swapping empties m_changed, so anything scheduled while announcing starts a fresh batch
        // with its own timer.
        changed.swap(m_changed);
        std::vector<QWidget*> announced;
        for (const auto& parent : changed) {
            // QPointer is null for a widget destroyed since it was scheduled; a parent queued
            // twice is announced once.
            if (!parent || std::ranges::find(announced, parent.data()) != announced.end()) {
                continue;
            }
            announced.push_back(parent);
            QAccessibleEvent reordered(parent.data(), QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&reordered);
        }
    }

    std::vector<QPointer<QWidget>> m_changed;
};

} // namespace

void announceStructureChanges()
{
    static const bool installed = [] {
        // Parented to the application object, which owns it; the static initializer runs once, so
        // repeated calls install no second filter.
        auto* announcer = new StructureAnnouncer(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(announcer);
        return true;
    }();
    (void)installed;
}

} // namespace qm
