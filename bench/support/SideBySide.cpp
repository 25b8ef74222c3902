/*
 * Times two variants in interleaved rounds and reports their median timings as benchmark counters;
 * secondsOf is a wall-clock stopwatch either side can use to return its seconds.
 */
#include "SideBySide.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace qmbench {
namespace {

// The vector is taken by value, so sorting leaves the caller's alone; for an even size the upper
// middle is used, e.g. {1,2,3,4} gives 3. rounds must be at least 1.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

void runSideBySide(benchmark::State& state, int rounds, const std::function<double()>& ours,
                   const std::function<double()>& anchor)
{
    std::vector<double> ourTimes, anchorTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        double our = 0;
        double theirs = 0;
        // Alternating which side runs first spreads cache warmth and other order effects evenly
        // across both.
        if (round % 2 == 0) {
            our = ours();
            theirs = anchor();
        } else {
            theirs = anchor();
            our = ours();
        }
        ourTimes.push_back(our);
        anchorTimes.push_back(theirs);
        // Ratios are per round, so the median ratio can differ from the ratio of the two medians.
        ratios.push_back(our / theirs);
    }
    state.SetIterationTime(median(ourTimes));
    state.counters["ours_ms"] = median(ourTimes) * 1000;
    state.counters["anchor_ms"] = median(anchorTimes) * 1000;
    state.counters["time_ratio"] = median(ratios);
    state.counters["time_ratio_low"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["time_ratio_high"] = *std::max_element(ratios.begin(), ratios.end());
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

} // namespace qmbench
