#pragma once

namespace platform {

// Sets the process's heap up for work that comes in bursts of tens of
// thousands of records (an import, a compilation, a rule list written):
// - every thread allocates from the process's main heap; a program whose
//   queues hand such batches from thread to thread otherwise grows and gives
//   back a heap per thread on every batch;
// - blocks up to 32 MiB come from the heap, and up to 64 MiB freed at its top
//   is kept for the next burst. The allocator's own thresholds move with what
//   was freed before: once set by a small burst, they have a larger one's
//   memory handed back to the system at its end and faulted in again by the
//   next.
// Call it first in main, before any thread starts. Only a hint: an allocator
// that refuses it (a sanitizer's) works as before.
void setUpHeapForBursts();

} // namespace platform
