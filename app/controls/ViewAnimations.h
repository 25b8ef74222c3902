#pragma once

#include <functional>

class QWidget;

namespace qm {

// Shows or hides a bar by sliding its height over the duration, or at once
// while control animations are off. `done` runs when it has ended; a new
// change of the same bar replaces one still running (whose `done` is dropped).
void slideVisible(QWidget& bar, bool visible, int milliseconds, std::function<void()> done = {});

// The same by fading the view in or out (at once for a duration of 0); the
// view keeps no opacity effect once the fade has ended.
void fadeVisible(QWidget& view, bool visible, int milliseconds, std::function<void()> done = {});

} // namespace qm
