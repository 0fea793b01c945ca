// The main thread against a server frozen for 5 s (SIGSTOP): the longest it is
// held while the panel refreshes and Retry is pressed (goal: under 20 ms), and
// recovery after SIGCONT (goal: under 1 s): the time until the engine has its
// monitoring back by itself, and until it has switched to a device plugged in
// at that moment (the 0.35 s debounce and the plug itself included). Both
// servers, when installed.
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

    auto [view, queue, model] =
        benchmarkengine::startEngine(server,
                                     {DevicePreference("top", "Top Output", DeviceTransport::usb, true),
                                      DevicePreference("headphones", "Headphones", DeviceTransport::usb, true),
                                      DevicePreference("speakers", "Speakers", DeviceTransport::builtIn, true)});
    if (!queue->runUntil([&] { return healthyOn(*model, "headphones"); }, 10s)) {
        std::fprintf(stderr, "%s: the engine did not settle\n", name(kind));
        return 1;
    }

    std::vector<double> stalls;
    std::vector<double> watching;
    std::vector<double> switching;
    std::printf("%s\nrun  open (ms)  first Retry (ms)  later Retry (ms)  longest task slice (ms)  "
                "watching again (ms)  switched (ms)\n",
                name(kind));
    for (int run = 0; run < runs; ++run) {
        server.suspend();
        const double open = timed([&] { model->refresh(false); });
        const double firstRetry = timed([&] { model->retry(); });
        double laterRetry = 0;
        double slice = 0;
        // A user who keeps pressing Retry while the engine's own refreshes run, 5 s in all.
        for (int press = 0; press < 4; ++press) {
            laterRetry = std::max(laterRetry, timed([&] { model->retry(); }));
            for (int step = 0; step < 122; ++step)
                slice = std::max(slice, timed([&] { queue->runFor(10ms); }) - 10.0);
        }
        const auto resumedAt = Clock::now();
        server.resume();
        std::atomic<std::uint32_t> module = 0;
        std::thread plug([&] { module = server.loadSink(VirtualSink::usbHeadset("top", "Top Output")); });
        const bool watches = queue->runUntil([&] { return !model->monitoringError(); }, 10s);
        const double watchingAfter = milliseconds(Clock::now() - resumedAt);
        const bool switched = queue->runUntil([&] { return healthyOn(*model, "top"); }, 10s);
        const double switchedAfter = milliseconds(Clock::now() - resumedAt);
        plug.join();
        if (!watches || !switched) {
            const auto current = model->currentDevice();
            std::fprintf(stderr, "%s: no recovery after the server continued (watching %d, on %s, error %s)\n",
                         name(kind), watches, current ? current->uid.c_str() : "-",
                         model->errorMessage().value_or("-").c_str());
            return 1;
        }
        stalls.push_back(std::max({open, firstRetry, laterRetry, slice}));
        watching.push_back(watchingAfter);
        switching.push_back(switchedAfter);
        std::printf("%3d  %9.1f  %16.1f  %16.1f  %23.1f  %19.1f  %13.1f\n", run + 1, open, firstRetry, laterRetry,
                    slice, watchingAfter, switchedAfter);
        server.unloadModule(module);
        queue->runUntil([&] { return healthyOn(*model, "headphones"); }, 10s);
        // The server remembers the default asked for and would bring "top" back
        // by itself: ask for the headphones so the engine must switch next time.
        server.setDefaultSink("headphones");
        queue->runFor(2s); // the debounced refreshes end before the next freeze
    }
    model->stop();
    std::printf("%s: longest main-thread stall %.1f ms (median of runs %.1f ms, goal < 20 ms)\n"
                "  after SIGCONT: watching again median %.1f ms, worst %.1f ms; switched to a new device median "
                "%.1f ms, worst %.1f ms (goal < 1000 ms)\n\n",
                name(kind), *std::max_element(stalls.begin(), stalls.end()), median(stalls), median(watching),
                *std::max_element(watching.begin(), watching.end()), median(switching),
                *std::max_element(switching.begin(), switching.end()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    return benchmarkengine::forEachInstalledServer([&](SoundServerKind kind) { return measure(kind, runs); });
}
