// The inputs on each private server: how long setInput takes to make a source
// the default, and how soon after a default source vanished the told
// replacement is the default (the server's own fallback replaced in the same
// loop turn). Prints each server's medians.
#include "BenchmarkFigures.h"

#include "PrivateSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/TaskQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quillmere;
using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

namespace {

// Copies the device out of the hardware's current list, so a uid that isn't listed at the call
// throws instead of giving an empty device.
AudioDevice inputNamed(PulseAudioHardware& hardware, const std::string& uid)
{
    for (const auto& device : hardware.inputDevices())
        if (device.uid == uid)
            return device;
    throw std::runtime_error("no input " + uid);
}

int measure(SoundServerKind kind, int runs)
{
    PrivateSoundServer server(kind);
    server.loadSink(VirtualSink::builtInSpeakers("bench_speakers"));
    server.loadSource(VirtualSource::webcamMicrophone("bench_webcam"));
    server.loadSource(VirtualSource::plain("bench_kept", "Noise Suppression"));
    ServerView::Options options;
    options.server = server.serverAddress();
    ServerView view(options);
    auto queue = std::make_shared<RunLoopMainQueue>();
    PulseAudioHardware hardware(queue, view);
    // Told before any headset is loaded, so the replacement already stands when the first one
    // vanishes. The webcam stays loaded as a second source the default could fall to, so landing
    // on bench_kept is a real choice.
    hardware.setInputReplacement({{"bench_kept"}, false});

    std::vector<double> switches;
    std::vector<double> replacements;
    for (int run = 0; run < runs; ++run) {
        const auto module = server.loadSource(VirtualSource::usbHeadsetMicrophone("bench_headset"));
        // The load returns a module, not a listed device, so the state must show the source before
        // it is looked up. If it never comes, the lookup after the wait throws.
        view.waitFor([](const ServerState& state) { return state.sourceNamed("bench_headset") != nullptr; }, 5s);
        const auto headset = inputNamed(hardware, "bench_headset");
        // Times the call alone: the clock stops as setInput returns, without waiting for the view
        // to show the new default.
        const auto asked = Clock::now();
        hardware.setInput(headset);
        switches.push_back(milliseconds(Clock::now() - asked));

        server.unloadModule(module);
        // Read after the unload has returned, so the unload's own duration is left out of the
        // figure.
        const auto unloaded = Clock::now();
        const bool replaced = view.waitFor(
            [](const ServerState& state) {
                // Both halves are needed: a state can lack the headset while the default is still
                // its old name or the server's own fallback.
                return !state.sourceNamed("bench_headset") && state.server.defaultSource == "bench_kept";
            },
            5s);
        if (!replaced) {
            std::fprintf(stderr, "%s: the vanished source was not replaced\n", name(kind));
            return 1;
        }
        replacements.push_back(milliseconds(Clock::now() - unloaded));
        // Moves the default off bench_kept, so the next run can't find its expected result left
        // over from this one.
        hardware.setInput(inputNamed(hardware, "bench_webcam"));
    }
    std::printf("%-10s setInput: %.1f ms median; vanished default replaced %.1f ms after the unload returned "
                "(%d runs)\n",
                name(kind), median(switches), median(replacements), runs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Text that isn't a number reads as 0 and is raised to 1, so the medians have at least one
    // sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    int failures = 0;
    // A server that isn't installed is passed over and counts as no failure; one failed
    // measurement is enough for exit status 1.
    for (const auto kind : {SoundServerKind::pulseAudio, SoundServerKind::pipeWire})
        if (isInstalled(kind))
            failures += measure(kind, runs);
    return failures == 0 ? 0 : 1;
}
