#pragma once

#include "tools/screenshots/ProbeRecorder.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace qm::screenshots {

// What a screen draws: a top-level widget, and what keeps it alive (the
// widget itself, or the controller that owns it).
struct ScreenView {
    QWidget* widget = nullptr;
    std::unique_ptr<QObject> owner;
};

// A screen that is a widget of its own.
ScreenView ownWidget(std::unique_ptr<QWidget> widget);

// One picture: a top-level widget built for it (in the language and the
// appearance of the variant being drawn), and the points a test samples.
struct Screen {
    QString name;
    std::function<ScreenView(ProbeRecorder&)> make;
};

// Every screen the program draws. A window joins the pictures by adding its
// Screen here.
std::vector<Screen> screens();

} // namespace qm::screenshots
