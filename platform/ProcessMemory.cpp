#include "platform/ProcessMemory.h"

#include <malloc.h>

namespace platform {
namespace {

// The largest block the allocator's moving threshold would ever serve from
// the heap, fixed.
constexpr int kLargestHeapBlock = 32 << 20;
// Above a large list's working memory, which a write frees and the next
// one takes again.
constexpr int kKeptFreeHeap = 64 << 20;

} // namespace

void setUpHeapForBursts()
{
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    ::mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
}

} // namespace platform
