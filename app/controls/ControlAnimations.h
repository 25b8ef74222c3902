#pragma once

namespace qm {

// Whether drawn controls animate their changes; tests and pictures switch it
// off so that every change is drawn at once. Main thread only.
bool controlAnimationsEnabled();
void setControlAnimationsEnabled(bool enabled);

} // namespace qm
