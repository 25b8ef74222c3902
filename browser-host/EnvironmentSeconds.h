#pragma once

#include <chrono>

namespace qm {

// The positive number of seconds the environment variable `name` gives, at
// most `longest`; `fallback` when it is unset, not a number or not positive.
std::chrono::milliseconds environmentSeconds(const char* name, std::chrono::milliseconds fallback,
                                             std::chrono::seconds longest);

} // namespace qm
