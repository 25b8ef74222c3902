#pragma once

#include "tools/screenshots/ProbeRecorder.h"

#include <QWidget>
#include <memory>

namespace qm::screenshots {

// The interface controls together, laid out as a page of the main window:
// the sidebar, the divider, an option page with its switches, the buttons,
// the drawn controls, the rule colours, the form fields and a banner.
std::unique_ptr<QWidget> makeControlsGallery(ProbeRecorder& probes);

// A popover with the toolbar's kind of content.
std::unique_ptr<QWidget> makePopoverGallery(ProbeRecorder& probes);

} // namespace qm::screenshots
