#pragma once

#include <functional>

#include <benchmark/benchmark.h>

namespace qmbench {

// Runs ours and the anchor one after the other in each round, the first of
// the pair alternating, and reports the medians of the rounds: "ours_ms",
// "anchor_ms", and "time_ratio" (ours over the anchor's, the median of the
// per-round ratios) with its lowest and highest as "time_ratio_low" and
// "time_ratio_high". Each side returns the seconds it took. The iteration's
// time is the median of ours.
void runSideBySide(benchmark::State& state, int rounds, const std::function<double()>& ours,
                   const std::function<double()>& anchor);

// The seconds `work` takes on the wall clock.
double secondsOf(const std::function<void()>& work);

} // namespace qmbench
