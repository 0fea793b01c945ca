// What watching applications costs on this machine: a rescan that finds
// nothing new (the idle case, once per second), and the full reads behind a
// first scan and the application picker.
#include "desktop/RunningApplications.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillmere;

void idleRescan(benchmark::State& state)
{
    RunningApplicationsScanner scanner(ApplicationRoots::fromEnvironment());
    scanner.rescan();
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.rescan());
    state.counters["applications"] = static_cast<double>(scanner.applications().size());
    state.counters["entries"] = static_cast<double>(scanner.catalog().entries().size());
}
BENCHMARK(idleRescan)->Unit(benchmark::kMicrosecond);

void firstScan(benchmark::State& state)
{
    const auto roots = ApplicationRoots::fromEnvironment();
    for (auto _ : state) {
        RunningApplicationsScanner scanner(roots);
        benchmark::DoNotOptimize(scanner.rescan());
    }
}
BENCHMARK(firstScan)->Unit(benchmark::kMillisecond);

void installed(benchmark::State& state)
{
    const auto roots = ApplicationRoots::fromEnvironment();
    std::size_t count = 0;
    for (auto _ : state)
        count = installedApplications(roots).size();
    state.counters["listed"] = static_cast<double>(count);
}
BENCHMARK(installed)->Unit(benchmark::kMillisecond);

} // namespace
