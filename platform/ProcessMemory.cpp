#include "platform/ProcessMemory.h"

#include <malloc.h>

namespace platform {

void useOneAllocationArena()
{
    ::mallopt(M_ARENA_MAX, 1);
}

} // namespace platform
