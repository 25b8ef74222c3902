/*
 * Test helpers for Qt widgets: gtest printers for Qt values, event-loop waiting, keyboard focus
 * walks and tab-stop lists, and pixel colour checks on grabbed widgets. Scoped switches set the
 * appearance and the controls hub's access and restore them, and scripted presenters log each
 * alert or file panel request and answer from a queue.
 */
#include "support/qt/QtTestSupport.h"

#include "app/controls/ApplicationAppearance.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cstdlib>

// Lets gtest messages stream a QString as its UTF-8 text.
std::ostream& operator<<(std::ostream& stream, const QString& text)
{
    return stream << text.toStdString();
}

// gtest uses these PrintTo overloads to show values in failure messages; a colour prints as
// #AARRGGBB.
void PrintTo(const QString& text, std::ostream* stream)
{
    *stream << '"' << text.toStdString() << '"';
}

void PrintTo(const QColor& color, std::ostream* stream)
{
    *stream << color.name(QColor::HexArgb).toStdString();
}

void PrintTo(const QRectF& rect, std::ostream* stream)
{
    *stream << "(" << rect.x() << ", " << rect.y() << " " << rect.width() << " x " << rect.height()
            << ")";
}

namespace qmtest {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // qWaitFor processes events while polling the condition: true once it holds, false at the
    // timeout, which is passed on as int milliseconds.
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

std::vector<QWidget*> focusChain(Qt::Key key, int limit)
{
    QWidget* start = QApplication::focusWidget();
    std::vector<QWidget*> chain;
    // Presses the key up to limit times from the current focus, stopping when focus is lost or
    // returns to the start; e.g. stops A, B, C cycling from A give [B, C].
    for (int step = 0; start && step < limit; ++step) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == start) {
            break;
        }
        chain.push_back(now);
    }
    return chain;
}

std::vector<QWidget*> tabStops(QWidget& window)
{
    std::vector<QWidget*> stops;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Only widgets of this window itself, visible, enabled, with the tab bit in their focus
        // policy and without a focus proxy to hand focus on.
        if (widget->window() == &window && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy()) {
            stops.push_back(widget);
        }
    }
    return stops;
}

std::vector<std::string> namesOf(const std::vector<QWidget*>& widgets)
{
    std::vector<std::string> names;
    for (const QWidget* widget : widgets) {
        // The object name, or the class name for an unnamed widget.
        names.push_back(widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                       : widget->objectName().toStdString());
    }
    return names;
}

QColor pixelAt(QWidget& widget, QPoint point)
{
    const QImage image = widget.grab().toImage();
    // The point is in logical pixels; scaling by the device pixel ratio picks the image pixel,
    // e.g. (10, 5) at ratio 2 reads (20, 10).
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(
        QPoint(static_cast<int>(point.x() * ratio), static_cast<int>(point.y() * ratio)));
}

bool sameColor(const QColor& a, const QColor& b, int tolerance)
{
    // Each channel, alpha included, may differ by at most the tolerance.
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

bool areaHasColor(const QImage& image, const QRect& area, const QColor& color, int tolerance)
{
    const qreal ratio = image.devicePixelRatio();
    // The area's corners are scaled and rounded, then clipped to the image, so an area wholly
    // outside it yields false.
    const QRect pixels = QRect(QPoint(qRound(area.left() * ratio), qRound(area.top() * ratio)),
                               QPoint(qRound(area.right() * ratio), qRound(area.bottom() * ratio)))
                             .intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (sameColor(image.pixelColor(x, y), color, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

ScopedAppearance::ScopedAppearance(bool dark)
    : m_previous(qm::ApplicationAppearance::instance().isDark())
{
    qm::ApplicationAppearance::instance().apply(dark);
}

ScopedAppearance::~ScopedAppearance()
{
    qm::ApplicationAppearance::instance().apply(m_previous);
}

ScopedHubAccess::ScopedHubAccess()
{
    // Hands the hub this object's access for its lifetime; the destructor clears it with nullptr.
    qm::ControlsHub::instance().setAccess(m_access);
}

ScopedHubAccess::~ScopedHubAccess()
{
    qm::ControlsHub::instance().setAccess(nullptr);
}

void ScopedHubAccess::changed()
{
    qm::ControlsHub::instance().notifyChanged();
}

qm::ModalResponse ScriptedAlertPresenter::runModal(const qm::Alert& alert)
{
    m_shown.push_back(alert);
    // Every alert is logged; once the scripted answers run out, each returns the first-button
    // response.
    if (m_answers.empty()) {
        return qm::kAlertFirstButtonReturn;
    }
    const qm::ModalResponse response = m_answers.front();
    m_answers.pop_front();
    return response;
}

void ScriptedFilePanels::beginOpenPanel(QWidget* window, const qm::OpenPanelOptions& options,
                                        qm::PanelCompletion completion)
{
    m_requests.push_back({false, window, options, {}});
    answerLater(std::move(completion));
}

void ScriptedFilePanels::beginSavePanel(QWidget* window, const qm::SavePanelOptions& options,
                                        qm::PanelCompletion completion)
{
    m_requests.push_back({true, window, {}, options});
    answerLater(std::move(completion));
}

void ScriptedFilePanels::answerLater(qm::PanelCompletion completion)
{
    qm::PanelResult result;
    // With no queued answer the completion gets a default-constructed PanelResult.
    if (!m_answers.empty()) {
        result = std::move(m_answers.front());
        m_answers.pop_front();
    }
    // The completion runs later from the main queue, not inside the begin call, so the caller sees
    // it arrive asynchronously.
    platform::mainQueue().async(
        [completion = std::move(completion), result] { completion(result); });
}

} // namespace qmtest
