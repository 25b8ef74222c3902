#pragma once

#include "tools/screenshots/ProbeRecorder.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace qm::screenshots {

// One picture: a top-level widget built for it (in the language and the
// appearance of the variant being drawn), and the points a test samples. The
// window pictured is the made widget, or the one `window` finds through it
// (a window the made widget holds, as a controller holds its popover).
struct Screen {
    QString name;
    std::function<std::unique_ptr<QWidget>(ProbeRecorder&)> make;
    std::function<QWidget*(QWidget&)> window = {};
};

// Every screen the program draws. A window joins the pictures by adding its
// Screen here.
std::vector<Screen> screens();

} // namespace qm::screenshots
