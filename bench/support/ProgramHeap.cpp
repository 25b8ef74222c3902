// Linked into a benchmark of the programs' work: its process gets their heap,
// set up before main and before any thread starts.

#include "platform/ProcessMemory.h"

namespace {

[[maybe_unused]] const bool kProgramHeap = (platform::setUpHeapForBursts(), true);

} // namespace
