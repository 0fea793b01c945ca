// The main thread against a frozen server (SIGSTOP): the longest it is held
// while the panel refreshes and Retry is pressed (goal: under 300 ms), and the
// time from SIGCONT until the engine is healthy again by itself (goal: under
// 1 s, the 0.35 s debounce included). Both servers, when installed.
#include "BenchmarkFigures.h"

#include "PrivateSoundServer.h"

#include "audio/PulseAudioHardware.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/SwitcherModel.h"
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

namespace {

using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

template <typename Action>
double timed(Action action)
{
    const auto start = Clock::now();
    action();
    return milliseconds(Clock::now() - start);
}

bool healthyOn(const SwitcherModel& model, const std::string& uid)
{
    const auto current = model.currentDevice();
    return current && current->uid == uid && !model.errorMessage() && !model.monitoringError();
}

int measure(SoundServerKind kind, int runs)
{
    PrivateSoundServer server(kind);
    server.loadSink(VirtualSink::builtInSpeakers("speakers", "Speakers"));
    server.setDefaultSink("speakers");
    server.loadSink(VirtualSink::usbHeadset("headphones", "Headphones"));

    SwitchPreferences preferences;
    preferences.devices = {DevicePreference("headphones", "Headphones", DeviceTransport::usb, true),
                           DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)};
    preferences.automaticSwitching = true;
    auto queue = std::make_shared<RunLoopMainQueue>();
    PulseAudioHardware::Options options;
    options.server = server.serverAddress();
    auto hardware = std::make_shared<PulseAudioHardware>(queue, options);
    auto model = SwitcherModel::create(hardware, std::make_unique<InMemoryPreferencesStore>(preferences), queue);
    model->start();
    if (!queue->runUntil([&] { return healthyOn(*model, "headphones"); }, 10s)) {
        std::fprintf(stderr, "%s: the engine did not settle\n", name(kind));
        return 1;
    }

    std::vector<double> stalls;
    std::vector<double> recoveries;
    std::printf("%s\nrun  open (ms)  first Retry (ms)  later Retry (ms)  longest task slice (ms)  recovery (ms)\n",
                name(kind));
    for (int run = 0; run < runs; ++run) {
        server.suspend();
        const double open = timed([&] { model->refresh(false); });
        const double firstRetry = timed([&] { model->retry(); });
        double laterRetry = 0;
        double slice = 0;
        // A user who keeps pressing Retry while the engine's own refreshes run.
        for (int press = 0; press < 4; ++press) {
            laterRetry = std::max(laterRetry, timed([&] { model->retry(); }));
            for (int step = 0; step < 30; ++step)
                slice = std::max(slice, timed([&] { queue->runFor(10ms); }) - 10.0);
        }
        const auto resumedAt = Clock::now();
        server.resume();
        const bool recovered = queue->runUntil([&] { return healthyOn(*model, "headphones"); }, 10s);
        const double recovery = milliseconds(Clock::now() - resumedAt);
        if (!recovered) {
            std::fprintf(stderr, "%s: no recovery after the server continued\n", name(kind));
            return 1;
        }
        stalls.push_back(std::max({open, firstRetry, laterRetry, slice}));
        recoveries.push_back(recovery);
        std::printf("%3d  %9.1f  %16.1f  %16.1f  %23.1f  %13.1f\n", run + 1, open, firstRetry, laterRetry, slice,
                    recovery);
        queue->runFor(2s); // the debounced refreshes end before the next freeze
    }
    model->stop();
    std::printf("%s: longest main-thread stall %.1f ms (median of runs %.1f ms, goal < 300 ms); recovery median "
                "%.1f ms, worst %.1f ms (goal < 1000 ms)\n\n",
                name(kind), *std::max_element(stalls.begin(), stalls.end()), median(stalls), median(recoveries),
                *std::max_element(recoveries.begin(), recoveries.end()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int status = 0;
    for (const auto kind : {SoundServerKind::pulseAudio, SoundServerKind::pipeWire}) {
        if (!isInstalled(kind)) {
            std::printf("%s is not installed\n", name(kind));
            continue;
        }
        status |= measure(kind, runs);
    }
    return status;
}
