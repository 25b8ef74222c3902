/*
 * Lets code on any thread drive and inspect the toolbar popover for the test hooks. Presenting and
 * closing are posted to the main queue and return at once; clicking, selecting and reading state
 * run on the main thread, and onMainThread waits for their answer. State comes back as plist
 * dictionaries: the open flag, frame, native window id, arrow point and one description for each
 * uniquely named control.
 */
#include "extensions/toolbar/ExtensionPopoverPresenter.h"

#include "app/controls/ActivityIndicator.h"
#include "extensions/toolbar/ExtensionButton.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "platform/MainQueue.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <chrono>
#include <future>
#include <map>

namespace qm {
namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// How long a test hook waits for the main thread.
constexpr auto kMainThreadWait = std::chrono::seconds(10);

PlistValue text(const QString& value)
{
    return PlistValue(value.toStdString());
}

PlistDictionary frameOf(const QRect& frame)
{
    return {{"x", PlistValue(std::int64_t{frame.x()})},
            {"y", PlistValue(std::int64_t{frame.y()})},
            {"width", PlistValue(std::int64_t{frame.width()})},
            {"height", PlistValue(std::int64_t{frame.height()})}};
}

PlistDictionary describe(QWidget& control)
{
    // Every control reports visible and enabled; the cast chain below adds text, image, entries or
    // animation for the kinds it knows, and any other kind keeps only these two keys.
    PlistDictionary description{{"visible", PlistValue(control.isVisible())},
                                {"enabled", PlistValue(control.isEnabled())}};
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        description.set("text", text(label->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        description.set("text", text(button->text()));
    } else if (auto* row = qobject_cast<ExtensionButton*>(&control)) {
        description.set("text", text(row->nameTextField()->text()));
        // The image is the name on display now, resting or highlighted, not both names.
        description.set("image", text(row->displayedImage()));
    } else if (auto* popup = qobject_cast<QComboBox*>(&control)) {
        PlistArray entries;
        for (int index = 0; index < popup->count(); ++index) {
            entries.push_back(text(popup->itemText(index)));
        }
        description.set("text", text(popup->currentText()));
        description.set("entries", PlistValue(std::move(entries)));
        description.set("selected", PlistValue(std::int64_t{popup->currentIndex()}));
    } else if (auto* indicator = qobject_cast<ActivityIndicator*>(&control)) {
        description.set("animating", PlistValue(indicator->isAnimating()));
    }
    return description;
}

// The controls whose name no other control of the popover has.
std::map<QString, QWidget*> uniquelyNamedControls(ExtensionPopover& popover)
{
    std::map<QString, QWidget*> controls;
    std::map<QString, int> uses;
    for (auto* widget : popover.findChildren<QWidget*>()) {
        // Nameless widgets are skipped; a name seen for the first time is recorded, and repeats
        // only raise its count.
        if (!widget->objectName().isEmpty() && ++uses[widget->objectName()] == 1) {
            controls.emplace(widget->objectName(), widget);
        }
    }
    for (const auto& [name, count] : uses) {
        if (count > 1) {
            // Worked example: two labels named "title" count 2, so "title" is dropped; a lone
            // "status" counts 1 and stays.
            controls.erase(name);
        }
    }
    return controls;
}

// A control the user could work now.
QWidget* workableControl(ExtensionPopover& popover, const std::string& name)
{
    auto* control = popover.findChild<QWidget*>(QString::fromStdString(name));
    // isVisible also requires visible ancestors, so while the popover is hidden no control is
    // workable; with a duplicated name, one of the matches is used.
    return control && control->isVisible() && control->isEnabled() ? control : nullptr;
}

// A click in the middle of the row: pressed and released as by the pointer.
void clickRow(ExtensionButton& row)
{
    const QPointF middle = QRectF(row.rect()).center();
    const QPointF global = row.mapToGlobal(middle);
    // Press then release at the row's centre, sent synchronously, so the row's own release
    // handling applies: the action still waits its delays and still needs mouseUp.
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, middle, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &event);
    }
}

} // namespace

ExtensionPopoverPresenter::ExtensionPopoverPresenter(ExtensionPopover& popover)
    : m_popover(&popover)
{
}

ExtensionPopoverPresenter::~ExtensionPopoverPresenter() = default;

template <class Result>
Result ExtensionPopoverPresenter::onMainThread(std::function<Result(ExtensionPopover&)> work,
                                               Result whenGone)
{
    // On the main thread the work runs directly; waiting on the main queue from there would block
    // until the timeout.
    if (platform::MainQueue::isMainThread()) {
        return m_popover ? work(*m_popover) : whenGone;
    }
    auto answer = std::make_shared<std::promise<Result>>();
    auto future = answer->get_future();
    // The promise is shared so the posted block can still set it after a timed-out caller has
    // returned; shared_from_this keeps the presenter alive for the block and requires it to be
    // owned by a std::shared_ptr.
    platform::mainQueue().async(
        [self = shared_from_this(), answer, work = std::move(work), whenGone] {
            answer->set_value(self->m_popover ? work(*self->m_popover) : whenGone);
        });
    // After ten seconds the caller gets whenGone; the work may still run later, but its answer is
    // dropped.
    if (future.wait_for(kMainThreadWait) != std::future_status::ready) {
        return whenGone;
    }
    return future.get();
}

void ExtensionPopoverPresenter::presentPopover(
    const platform::toolbar_protocol::PopoverAnchor& anchor)
{
    // Rectangles are converted to Qt's before the hop, so the anchor need not outlive the call.
    const auto toQt = [](const std::optional<platform::toolbar_protocol::Rectangle>& rectangle) {
        return rectangle ? std::optional<QRectF>(QRectF(rectangle->x, rectangle->y,
                                                        rectangle->width, rectangle->height))
                         : std::nullopt;
    };
    // Fire and forget: presenting happens at a later main-queue turn, and nothing reports whether
    // a popover was there.
    platform::mainQueue().async(
        [self = shared_from_this(), button = toQt(anchor.button), window = toQt(anchor.window)] {
            if (self->m_popover) {
                self->m_popover->present(button, window);
            }
        });
}

void ExtensionPopoverPresenter::closePopover()
{
    platform::mainQueue().async([self = shared_from_this()] {
        if (self->m_popover) {
            self->m_popover->dismiss();
        }
    });
}

bool ExtensionPopoverPresenter::clickControl(const std::string& control)
{
    return onMainThread<bool>(
        [control](ExtensionPopover& popover) {
            QWidget* found = workableControl(popover, control);
            // Rows are tried first and get a synthetic click; true means the events were sent,
            // even when mouseUp is unset and no action follows.
            if (auto* row = qobject_cast<ExtensionButton*>(found)) {
                clickRow(*row);
                return true;
            }
            if (auto* button = qobject_cast<QAbstractButton*>(found)) {
                button->click();
                return true;
            }
            return false;
        },
        false);
}

bool ExtensionPopoverPresenter::selectEntry(const std::string& control, std::int64_t index)
{
    return onMainThread<bool>(
        [control, index](ExtensionPopover& popover) {
            auto* popup = qobject_cast<QComboBox*>(workableControl(popover, control));
            // The range check also keeps the narrowing cast from wrapping a huge index.
            if (!popup || index < 0 || index >= popup->count()) {
                return false;
            }
            // setCurrentIndex emits currentIndexChanged but not activated, and emits nothing when
            // the index is already current.
            popup->setCurrentIndex(static_cast<int>(index));
            return true;
        },
        false);
}

PlistDictionary ExtensionPopoverPresenter::popoverState()
{
    // An empty dictionary comes back when there is no popover or the wait timed out.
    return onMainThread<PlistDictionary>(
        [](ExtensionPopover& popover) {
            PlistDictionary controls;
            for (const auto& [name, control] : uniquelyNamedControls(popover)) {
                controls.set(name.toStdString(), PlistValue(describe(*control)));
            }
            // winId is asked for only while visible, since it would otherwise create a native
            // window; a hidden popover reports 0.
            PlistDictionary state{{"open", PlistValue(popover.isVisible())},
                                  {"frame", PlistValue(frameOf(popover.frameGeometry()))},
                                  {"window", PlistValue(static_cast<std::int64_t>(
                                                 popover.isVisible() ? popover.winId() : 0))},
                                  {"controls", PlistValue(std::move(controls))}};
            // arrowX is left out, rather than written as a value, when the popover has no arrow.
            if (popover.arrowX()) {
                state.set("arrowX", PlistValue(std::int64_t{*popover.arrowX()}));
            }
            return state;
        },
        {});
}

} // namespace qm
