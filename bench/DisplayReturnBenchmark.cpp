// A monitor's sink goes away for a moment, as when the monitor sleeps, and
// comes back: the time from loading it again until it is the server's default
// once more (goal: within 1 s), on each installed server. Prints each run and
// the median.
#include "BenchmarkFigures.h"

#include "EngineOnServer.h"
#include "PrivateSoundServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    return benchmarkengine::forEachInstalledServer([&](SoundServerKind kind) {
        PrivateSoundServer server(kind);
        server.loadSink(VirtualSink::builtInSpeakers("speakers", "Speakers"));
        auto monitor = server.loadSink(VirtualSink::hdmiDisplay("monitor", "Monitor"));
        auto [view, queue, model] =
            benchmarkengine::startEngine(server,
                                         {DevicePreference("monitor", "Monitor", DeviceTransport::display, true),
                                          DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)});
        queue->runUntil([] { return false; }, 1s);

        std::vector<double> times;
        std::printf("%s\nrun  back as default (ms)\n", name(kind));
        for (int run = 0; run < runs; ++run) {
            server.unloadModule(monitor);
            queue->runUntil([] { return false; }, 1s);
            const auto loadedAt = Clock::now();
            monitor = server.loadSink(VirtualSink::hdmiDisplay("monitor", "Monitor"));
            if (!queue->runUntil([&] { return server.defaultSinkName() == "monitor"; }, 15s)) {
                std::printf("%3d  never\n", run + 1);
                model->stop();
                return 1;
            }
            times.push_back(benchmarkfigures::milliseconds(Clock::now() - loadedAt));
            std::printf("%3d  %.1f\n", run + 1, times.back());
            queue->runUntil([] { return false; }, 2s);
        }
        std::printf("median %.1f ms (goal: under 1000 ms)\n", benchmarkfigures::median(times));
        model->stop();
        return 0;
    });
}
