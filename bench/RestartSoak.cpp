// The engine running while its server is killed and started again (50 times
// by default; PulseAudio, and the PipeWire stack whole): how often it came
// back, the time from the server's return to the first correct switch, and
// descriptors, threads and memory before and after.
#include "BenchmarkFigures.h"

#include "EngineOnServer.h"
#include "PrivateSoundServer.h"

#include "core/SwitcherModel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

// Plain numbers from one moment, compared before and after the restarts. A field stays at zero
// when its value isn't found.
struct Footprint {
    long descriptors = 0;
    long threads = 0;
    long rssKiB = 0;
};

// Reading /proc/self/fd opens a descriptor that is itself listed, so that count is one higher than
// without the reading. Both readings include it, and the difference is unaffected.
long entries(const std::filesystem::path& folder)
{
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

Footprint footprint()
{
    Footprint result;
    result.descriptors = entries("/proc/self/fd");
    result.threads = entries("/proc/self/task");
    std::ifstream status("/proc/self/status");
    // The match must be at the start of the line. Six is the length of "VmRSS:", and atol skips
    // the blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            result.rssKiB = std::atol(line.c_str() + 6);
    return result;
}

// The right device isn't enough: while the model still reports an error, the engine doesn't count
// as recovered.
bool healthyOn(const SwitcherModel& model, const std::string& uid)
{
    const auto current = model.currentDevice();
    return current && current->uid == uid && !model.errorMessage();
}

// The speakers are made the default, so ending up on the headphones takes a switch. Called again
// after each restart, because the new server process needs its sinks loaded anew.
void loadSinks(PrivateSoundServer& server)
{
    server.loadSink(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    server.setDefaultSink("speakers");
    server.loadSink(VirtualSink::usbHeadset("headphones", "Headphones"));
}

int soak(SoundServerKind kind, int restarts)
{
    PrivateSoundServer server(kind);
    loadSinks(server);
    auto [view, queue, model] =
        benchmarkengine::startEngine(server,
                                     {DevicePreference("headphones", "Headphones", DeviceTransport::usb, true),
                                      DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)});
    if (!queue->runUntil([&] { return healthyOn(*model, "headphones"); }, 10s)) {
        std::fprintf(stderr, "%s: the engine did not settle\n", name(kind));
        return 1;
    }
    // Lets the work of starting up settle, so that it doesn't count as growth in the comparison.
    queue->runFor(2s);
    const auto before = footprint();

    int reconnections = 0;
    std::vector<double> toSwitch;
    for (int restart = 0; restart < restarts; ++restart) {
        server.kill();
        // The model must notice the loss first. Otherwise the wait for the headphones below could
        // succeed at once on the state from before the kill.
        queue->runUntil([&] { return model->errorMessage().has_value(); }, 5s);
        server.start();
        // Taken before the sinks are loaded, so each time includes loading them.
        const auto returnedAt = Clock::now();
        loadSinks(server);
        if (!queue->runUntil([&] { return healthyOn(*model, "headphones"); }, 10s)) {
            std::printf("  restart %d: no correct switch within 10 s\n", restart + 1);
            // A failed restart adds no time, so the median and the worst cover successful switches
            // only.
            continue;
        }
        toSwitch.push_back(milliseconds(Clock::now() - returnedAt));
        // The model's own view was checked above; this asks the server. A restart can therefore
        // have a time and still not count as a reconnection.
        if (server.defaultSinkName() == "headphones")
            ++reconnections;
        queue->runFor(1600ms); // the debounced refreshes end before the next kill
    }
    queue->runFor(2s);
    // Read before the model stops, so both footprints describe a running engine.
    const auto after = footprint();
    model->stop();

    std::printf("%s: %d restarts, %d reconnections with the priority applied again\n", name(kind), restarts,
                reconnections);
    if (!toSwitch.empty())
        std::printf("  server's return to the first correct switch (sinks loaded after the return): median %.1f ms, "
                    "worst %.1f ms\n",
                    median(toSwitch), *std::max_element(toSwitch.begin(), toSwitch.end()));
    std::printf("  descriptors %ld -> %ld, threads %ld -> %ld, RSS %ld KiB -> %ld KiB\n\n", before.descriptors,
                after.descriptors, before.threads, after.threads, before.rssKiB, after.rssKiB);
    return reconnections == restarts ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that isn't a number, so "abc", "0" and "-5" all mean one restart.
    const int restarts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    return benchmarkengine::forEachInstalledServer([&](SoundServerKind kind) { return soak(kind, restarts); });
}
