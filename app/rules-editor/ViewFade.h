#pragma once

class QWidget;

namespace qm {

// Shows or hides the view by fading it in or out over the duration, or at
// once while control animations are off. A new fade of the view replaces
// one still running.
void fadeVisible(QWidget& view, bool visible, int milliseconds);

} // namespace qm
