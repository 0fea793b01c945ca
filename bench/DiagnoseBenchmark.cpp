// quillmere --diagnose against `pactl -f json list sinks`, both listing the
// same 20 sinks of a private PulseAudio server, run alternately. Prints the
// median and mean wall time of each and the ratio of the medians (goal: at most 1.2).
#include "BenchmarkFigures.h"

#include "PrivateSoundServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

using namespace quillmere::testsupport;
using Clock = std::chrono::steady_clock;

namespace {

using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

// The 0.0 makes the sum a double. The list must not be empty, which holds here because there is
// always at least one run.
double mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

} // namespace

int main(int argc, char** argv)
{
    // Without an argument there are 60 runs. Text that isn't a number reads as 0 and is raised to
    // 1, so the medians always have a value to work on.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    PrivateSoundServer server(SoundServerKind::pulseAudio);
    for (int i = 0; i < 20; ++i) {
        const auto name = "bench_sink_" + std::to_string(i);
        // The remainder spreads the 20 sinks evenly, five of each kind, so both programs have
        // varied properties to list.
        switch (i % 4) {
        case 0:
            server.loadSink(VirtualSink::usbHeadset(name));
            break;
        case 1:
            server.loadSink(VirtualSink::bluetoothHeadphones(name));
            break;
        case 2:
            server.loadSink(VirtualSink::hdmiDisplay(name));
            break;
        default:
            server.loadSink(VirtualSink::plain(name));
            break;
        }
    }
    const auto environment = server.clientEnvironment();

    // Times the whole command, from starting the process until its result is back. A failed
    // command ends the benchmark, so its time never enters the figures.
    const auto timeOnce = [&](const std::string& program, const std::vector<std::string>& args) {
        const auto start = Clock::now();
        const auto result = runCommand(program, args, environment);
        const auto elapsed = milliseconds(Clock::now() - start);
        if (result.exitStatus != 0) {
            std::fprintf(stderr, "%s failed: %s\n", program.c_str(), result.errors.c_str());
            std::exit(1);
        }
        return elapsed;
    };
    const std::string quillmere = QUILLMERE_EXECUTABLE;
    // The times of these five pairs are thrown away.
    for (int i = 0; i < 5; ++i) { // warm the caches
        timeOnce(quillmere, {"--diagnose"});
        timeOnce("pactl", {"-f", "json", "list", "sinks"});
    }
    std::vector<double> diagnose;
    std::vector<double> pactl;
    // Taking turns lets a slow spell of the machine fall on both programs, and gives both lists
    // the same index for neighbouring runs, which the paired ratios below rely on.
    for (int i = 0; i < runs; ++i) {
        diagnose.push_back(timeOnce(quillmere, {"--diagnose"}));
        pactl.push_back(timeOnce("pactl", {"-f", "json", "list", "sinks"}));
    }

    std::printf("20 sinks, %d runs each, wall time per run (ms)\n", runs);
    std::printf("quillmere --diagnose        median %7.2f  mean %7.2f\n", median(diagnose), mean(diagnose));
    std::printf("pactl -f json list sinks    median %7.2f  mean %7.2f\n", median(pactl), mean(pactl));
    std::printf("ratio (median diagnose / median pactl): %.2f (goal <= 1.2)\n", median(diagnose) / median(pactl));
    std::vector<double> ratios;
    // Pairing can differ from the ratio of medians: times of 10, 20, 60 against 10, 40, 30 have
    // medians 20 and 30, a ratio of 0.67, while the paired ratios 1, 0.5 and 2 have the median 1.
    for (std::size_t i = 0; i < diagnose.size(); ++i)
        ratios.push_back(diagnose[i] / pactl[i]);
    std::printf("median of paired ratios (each run over the pactl run beside it): %.2f (goal <= 1.2)\n",
                median(ratios));
    return 0;
}
