#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// Small helpers for the benchmarks that time whole programs or the engine.
namespace quillmere::benchmarkfigures {

inline double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace quillmere::benchmarkfigures
