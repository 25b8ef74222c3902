#pragma once

namespace qm {

// Tells screen readers of the changes to the widget tree that Qt leaves
// untold: a widget's child widgets added or removed (rows, panes and panels
// made or replaced), and a scroll area's scroll bars shown or hidden (they are
// its accessible children). Each changed parent is announced once, as its
// children reordered, at the event loop's next turn, so that a reader asks
// for the children again rather than for one it no longer has. Nothing is
// announced while no reader listens. Once per process; main thread only.
void announceStructureChanges();

} // namespace qm
