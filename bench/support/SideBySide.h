#pragma once

#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace qmbench {

// The times of two sides run as pairs, one after the other in each round:
// reports each side's median and the median of the per-pair ratios (first
// over second) with its lowest and highest beside it.
class SideBySide {
public:
    SideBySide(std::string first, std::string second);

    // Whether the first side runs first in this round: it alternates.
    bool firstLeads() const { return m_firstTimes.size() % 2 == 0; }
    // The iteration's time (manual time) is the first side's.
    void addPair(benchmark::State& state, double firstSeconds, double secondSeconds);
    // "<first>_ms", "<second>_ms", "ratio", "ratio_low", "ratio_high".
    void report(benchmark::State& state) const;

private:
    std::string m_first;
    std::string m_second;
    std::vector<double> m_firstTimes;
    std::vector<double> m_secondTimes;
    std::vector<double> m_ratios;
};

// The median of the values; 0 for none.
double median(std::vector<double> values);

// The seconds `work` takes on the wall clock.
double secondsOf(const std::function<void()>& work);

} // namespace qmbench
