// Time from loading the top-ranked sink on a private PulseAudio server until
// the switcher model has made it the default (goal: the 0.35 s debounce plus
// at most 10 ms). Prints each run and the median, measured from the moment
// the load was requested and from the moment the server confirmed it.
#include "BenchmarkFigures.h"

#include "EngineOnServer.h"
#include "PrivateSoundServer.h"

#include "core/SwitcherModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

bool isDefault(const SwitcherModel& model, const std::string& uid)
{
    const auto current = model.currentDevice();
    return current && current->uid == uid;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    PrivateSoundServer server(SoundServerKind::pulseAudio);
    server.loadSink(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    server.setDefaultSink("speakers");

    auto [view, queue, model] =
        benchmarkengine::startEngine(server,
                                     {DevicePreference("headphones", "Headphones", DeviceTransport::usb, true),
                                      DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)});

    std::vector<double> fromRequest;
    std::vector<double> fromLoaded;
    std::printf("run  from request (ms)  from loaded (ms)\n");
    for (int run = 0; run < runs; ++run) {
        std::atomic<bool> loaded = false;
        std::uint32_t module = 0;
        Clock::time_point loadedAt;
        const auto requestedAt = Clock::now();
        std::thread loader([&] {
            module = static_cast<std::uint32_t>(std::stoul(
                server.pactl({"load-module", "module-null-sink", "sink_name=headphones",
                              "sink_properties='device.description=\"Headphones\" device.bus=usb device.api=alsa'"})));
            loadedAt = Clock::now();
            loaded = true;
        });
        const bool switched = queue->runUntil([&] { return isDefault(*model, "headphones"); }, 5s);
        const auto switchedAt = Clock::now();
        loader.join();
        if (!switched || !loaded) {
            std::fprintf(stderr, "the model did not switch to the headphones\n");
            return 1;
        }
        fromRequest.push_back(milliseconds(switchedAt - requestedAt));
        fromLoaded.push_back(milliseconds(switchedAt - loadedAt));
        std::printf("%3d  %17.1f  %16.1f\n", run + 1, fromRequest.back(), fromLoaded.back());

        server.unloadModule(module);
        queue->runUntil([&] { return isDefault(*model, "speakers"); }, 5s);
        // PulseAudio remembers the last default asked for and would bring the
        // headphones back by itself: ask for the speakers so the model must act.
        server.setDefaultSink("speakers");
        queue->runFor(3500ms); // let the debounced refreshes finish before the next plug
    }
    model->stop();
    std::printf("median: %.1f ms from the request, %.1f ms from the loaded sink (goal <= 360 ms)\n",
                median(fromRequest), median(fromLoaded));
    return 0;
}
