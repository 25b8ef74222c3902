#pragma once

namespace platform {

// Has every thread allocate from the process's main heap. A program whose
// queues hand batches of tens of thousands of records from thread to thread
// (an import, a compilation) otherwise grows and gives back a heap per
// thread on every batch. Call it first in main, before any thread starts.
// Only a hint: an allocator that refuses it (a sanitizer's) works as before.
void useOneAllocationArena();

} // namespace platform
