#pragma once

#include "storage/StoreError.h"

#include <cstdio>
#include <cstdlib>

namespace qmbench {

// A benchmark's set-up write: a failure ends the run, since its numbers
// would measure something else.
inline void stored(const qm::StoreResult& result)
{
    if (!result) {
        std::fprintf(stderr, "Benchmark set-up not stored: %s\n", result.message().c_str());
        std::abort();
    }
}

} // namespace qmbench
