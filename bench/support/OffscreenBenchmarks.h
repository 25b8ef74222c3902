#pragma once

#include <functional>

namespace qmbench {

// Runs the registered benchmarks inside an offscreen Qt application (light,
// English, control animations off, the main queue on its event loop), in the
// benchmark home; `tearDown` runs after them, while the application lives.
int runOffscreenBenchmarks(int argc, char** argv, const std::function<void()>& tearDown);

// Runs the event loop until the condition holds; false after timeoutMs.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

} // namespace qmbench
