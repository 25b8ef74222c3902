#pragma once

#include <functional>

namespace qmtest {

// Polls the condition every few milliseconds until it holds, for at most a
// minute (a bound against a hang): whether it did. For states another thread
// or process changes, where there is no event loop to pump.
bool pollUntil(const std::function<bool()>& condition);

} // namespace qmtest
