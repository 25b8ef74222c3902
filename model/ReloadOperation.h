#pragma once

#include <cstdint>

namespace qm {

// How a recompilation edits a profile's compiled rules. Carried as the bare
// integer: any value converts unchanged, and one outside 1-5 edits nothing.
enum class ReloadOperation : std::int64_t {
    add = 1,
    update = 2,
    remove = 3,
    activate = 4,
    refresh = 5,
};

} // namespace qm
