#include "SideBySide.h"

#include <algorithm>
#include <chrono>

namespace qmbench {

SideBySide::SideBySide(std::string first, std::string second)
    : m_first(std::move(first))
    , m_second(std::move(second))
{
}

void SideBySide::addPair(benchmark::State& state, double firstSeconds, double secondSeconds)
{
    state.SetIterationTime(firstSeconds);
    m_firstTimes.push_back(firstSeconds);
    m_secondTimes.push_back(secondSeconds);
    m_ratios.push_back(secondSeconds > 0 ? firstSeconds / secondSeconds : 0);
}

void SideBySide::report(benchmark::State& state) const
{
    if (m_ratios.empty()) {
        return;
    }
    state.counters[m_first + "_ms"] = median(m_firstTimes) * 1000;
    state.counters[m_second + "_ms"] = median(m_secondTimes) * 1000;
    state.counters["ratio"] = median(m_ratios);
    state.counters["ratio_low"] = *std::min_element(m_ratios.begin(), m_ratios.end());
    state.counters["ratio_high"] = *std::max_element(m_ratios.begin(), m_ratios.end());
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

} // namespace qmbench
