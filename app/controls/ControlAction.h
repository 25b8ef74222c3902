#pragma once

#include <functional>

namespace qm {

// What a control sends when it acts: the target's action, bound by the caller
// (a control without one ignores what would send it).
using ControlAction = std::function<void()>;

} // namespace qm
