// A USB headset plugged in, its output and its microphone at once, on each
// server: the time from both being loaded until the model has made both the
// defaults, with "Use the output's microphone" on. Prints each run, the median
// and what it takes beyond the 0.35 s debounce (goal: under 10 ms beyond it).
#include "BenchmarkFigures.h"

#include "EngineOnServer.h"
#include "PrivateSoundServer.h"

#include "core/SwitcherModel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

constexpr double debounceMilliseconds = 350;

bool isCurrent(const std::optional<AudioDevice>& device, const std::string& uid)
{
    return device && device->uid == uid;
}

int measure(SoundServerKind kind, int runs)
{
    PrivateSoundServer server(kind);
    server.loadSink(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    server.loadSource(VirtualSource::webcamMicrophone("webcam_mic"));
    server.setDefaultSink("speakers");
    auto [view, queue, model] =
        benchmarkengine::startEngine(server,
                                     {DevicePreference("headset", "USB Headset", DeviceTransport::usb, true),
                                      DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)});
    model->setUsesOutputsMicrophone(true);
    auto output = VirtualSink::usbHeadset("headset", "USB Headset");
    auto microphone = VirtualSource::usbHeadsetMicrophone("headset_mic");
    for (const char* key : {"device.vendor.id", "device.product.id", "device.serial"})
        output.properties[key] = microphone.properties[key];

    std::vector<double> fromLoaded;
    std::printf("%s\nrun  both defaults, from loaded (ms)\n", name(kind));
    for (int run = 0; run < runs; ++run) {
        const auto sinkModule = server.loadSink(output);
        const auto sourceModule = server.loadSource(microphone);
        const auto loadedAt = Clock::now();
        const bool switched = queue->runUntil(
            [&] {
                return isCurrent(model->currentDevice(), "headset")
                    && isCurrent(model->inputs().currentDevice(), "headset_mic");
            },
            5s);
        const auto switchedAt = Clock::now();
        if (!switched) {
            std::fprintf(stderr, "the model did not switch both defaults to the headset\n");
            return 1;
        }
        fromLoaded.push_back(milliseconds(switchedAt - loadedAt));
        std::printf("%3d  %10.1f\n", run + 1, fromLoaded.back());
        server.unloadModule(sourceModule);
        server.unloadModule(sinkModule);
        queue->runUntil([&] { return isCurrent(model->currentDevice(), "speakers"); }, 5s);
        queue->runFor(3500ms); // the debounced refreshes end before the next plug
    }
    model->stop();
    const auto middle = median(fromLoaded);
    std::printf("median %.1f ms from the loaded headset: %.1f ms beyond the debounce (goal < 10 ms)\n", middle,
                middle - debounceMilliseconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    return benchmarkengine::forEachInstalledServer([&](SoundServerKind kind) { return measure(kind, runs); });
}
