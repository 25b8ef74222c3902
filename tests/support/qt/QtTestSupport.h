#pragma once

#include "app/controls/ControlsHub.h"
#include "app/core/AlertPresenter.h"
#include "app/shell/FilePanels.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QWidget;

// How failed expectations show Qt values.
std::ostream& operator<<(std::ostream& stream, const QString& text);
void PrintTo(const QString& text, std::ostream* stream);
void PrintTo(const QColor& color, std::ostream* stream);
void PrintTo(const QRectF& rect, std::ostream* stream);

namespace qmtest {

// Processes events until the condition holds (true) or the time passes
// (false); the main thread never blocks meanwhile.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The widgets Tab (or Backtab) gives the focus to, one key at a time to the
// focus widget, until the focus comes back to where it was (or nowhere, or
// after `limit` keys).
std::vector<QWidget*> focusChain(Qt::Key key = Qt::Key_Tab, int limit = 200);
// The widgets of the window that a person reaches by Tab: shown, enabled and
// taking the focus from Tab.
std::vector<QWidget*> tabStops(QWidget& window);
// The widgets' object names (their class where they have none), for messages.
std::vector<std::string> namesOf(const std::vector<QWidget*>& widgets);

// The colour of one pixel of the widget as drawn now (point in the widget's
// coordinates).
QColor pixelAt(QWidget& widget, QPoint point);

// Whether two colours agree in every 8-bit component within the tolerance.
bool sameColor(const QColor& a, const QColor& b, int tolerance = 1);

// Whether some pixel of the image's area (in the image's logical
// coordinates) has the colour within the tolerance.
bool areaHasColor(const QImage& image, const QRect& area, const QColor& color, int tolerance = 8);

// Sets the application's appearance for its lifetime, then restores it.
class ScopedAppearance {
public:
    explicit ScopedAppearance(bool dark);
    ~ScopedAppearance();
    ScopedAppearance(const ScopedAppearance&) = delete;
    ScopedAppearance& operator=(const ScopedAppearance&) = delete;

private:
    bool m_previous;
};

// The hub as the controls see it, with values a test sets; it records the
// addresses it was asked to open.
class TestHubAccess final : public qm::HubAccess {
public:
    bool crAddValue = false;
    double detailWidth = qm::ControlsHub::kStartingDetailDescriptionWidth;
    double customRuleWidth = qm::ControlsHub::kStartingCustomRuleDescriptionWidth;
    std::int64_t sidebarAppearanceValue = 1;
    std::vector<std::string> openedURLs;

    bool crAdd() const override { return crAddValue; }
    double detailDescriptionWidth() const override { return detailWidth; }
    double customRuleDescriptionWidth() const override { return customRuleWidth; }
    std::int64_t sidebarAppearance() const override { return sidebarAppearanceValue; }
    void openURL(const std::string& url) override { openedURLs.push_back(url); }
};

// Installs a TestHubAccess for its lifetime; changed() tells the controls.
class ScopedHubAccess {
public:
    ScopedHubAccess();
    ~ScopedHubAccess();
    ScopedHubAccess(const ScopedHubAccess&) = delete;
    ScopedHubAccess& operator=(const ScopedHubAccess&) = delete;

    TestHubAccess& access() { return *m_access; }
    void changed();

private:
    std::shared_ptr<TestHubAccess> m_access = std::make_shared<TestHubAccess>();
};

// Alerts answered from a script, in order; without an answer left, the first
// button. Records every alert shown.
class ScriptedAlertPresenter final : public qm::AlertPresenter {
public:
    void answer(qm::ModalResponse response) { m_answers.push_back(response); }
    const std::vector<qm::Alert>& shown() const { return m_shown; }
    qm::ModalResponse runModal(const qm::Alert& alert) override;

private:
    std::deque<qm::ModalResponse> m_answers;
    std::vector<qm::Alert> m_shown;
};

// Panels answered from a script, each on the main queue after the call
// returns; without an answer left, Cancel. Records every panel asked for.
class ScriptedFilePanels final : public qm::FilePanels {
public:
    struct Request {
        bool save = false;
        QWidget* window = nullptr;
        qm::OpenPanelOptions open;
        qm::SavePanelOptions saveOptions;
    };

    void answer(qm::PanelResult result) { m_answers.push_back(std::move(result)); }
    const std::vector<Request>& requests() const { return m_requests; }

    void beginOpenPanel(QWidget* window, const qm::OpenPanelOptions& options,
                        qm::PanelCompletion completion) override;
    void beginSavePanel(QWidget* window, const qm::SavePanelOptions& options,
                        qm::PanelCompletion completion) override;

private:
    void answerLater(qm::PanelCompletion completion);

    std::deque<qm::PanelResult> m_answers;
    std::vector<Request> m_requests;
};

} // namespace qmtest
